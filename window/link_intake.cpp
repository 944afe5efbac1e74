/*
 * Turns a paste or a drop into something the window can act on, in two steps. droppedItemsOf cuts
 * the mime data into items, then intakeOf decodes each one and passes it to the URL or the text
 * rules. What matches no rule comes out as kind nothing, not as an error. bookContentOf stands
 * apart from that path and judges a file by its bytes alone.
 */
#include "window/link_intake.h"

#include "imports/markdown_note.h"
#include "window/web_link.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace quillmar {

BookContent bookContentOf(const QByteArray& head)
{
    if (head.left(1024).contains("%PDF-"))
        return BookContent::pdf;
    // A zip entry's name starts at byte 30; an EPUB's first entry is the
    // stored file "mimetype" holding its type.
    if (head.startsWith("PK\x03\x04") && head.mid(30, 8) == "mimetype" &&
        head.mid(38, 20) == "application/epub+zip")
        return BookContent::epub;
    // Short input ends here too: the EPUB test needs 58 bytes, the name at 30 to 37 and the type
    // at 38 to 57, and a shorter slice compares unequal.
    return BookContent::other;
}

QString intakeName(IntakeKind kind)
{
    switch (kind) {
    case IntakeKind::book:
        return QStringLiteral("book");
    case IntakeKind::note:
        return QStringLiteral("note");
    case IntakeKind::highlights:
        return QStringLiteral("highlights");
    case IntakeKind::save:
        return QStringLiteral("save");
    case IntakeKind::nothing:
        break;
    }
    return QStringLiteral("nothing");
}

bool noHighlightBooks(const QString&)
{
    return false;
}

QList<DroppedItem> droppedItemsOf(const QMimeData& data)
{
    QList<DroppedItem> items;
    // The URL list's own lines: QMimeData::urls() parses them, and a parsed
    // address has lost the case its scheme was written in.
    const QByteArray uriList = data.data(QStringLiteral("text/uri-list"));
    for (QByteArray line : uriList.split('\n')) {
        // Trimming also removes the carriage return that ends each line of a URI list; lines
        // starting with # are comments in that format.
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            items.append({DroppedItem::Type::url, line});
    }
    if (items.isEmpty() && uriList.isEmpty()) {
        for (const QUrl& url : data.urls())
            items.append(DroppedItem::url(url.toString(QUrl::FullyEncoded)));
    }
    // Text is a last resort: a dragged link often carries its address as text too, and would
    // otherwise be taken in twice.
    if (items.isEmpty() && data.hasText())
        items.append(DroppedItem::text(data.text()));
    return items;
}

Intake intakeOfURL(const QString& urlText, const HighlightBooksCheck& highlightBooks)
{
    const QUrl url(urlText.trimmed());
    if (!url.isValid() || url.isEmpty())
        return {};
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("pdf") || extension == QLatin1String("epub"))
            return {IntakeKind::book, url};
        if (noteExtensions().contains(extension))
            return {IntakeKind::note, url};
        // Asked last because it may read the file; the extension checks above need only the name.
        if (highlightBooks && highlightBooks(path))
            return {IntakeKind::highlights, url};
        return {};
    }
    const std::optional<QString> scheme = writtenScheme(urlText.trimmed());
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return {IntakeKind::save, url};
    return {};
}

Intake intakeOfText(const QString& text)
{
    if (const std::optional<QUrl> url = webLinkURL(text))
        return {IntakeKind::save, *url};
    return {};
}

Intake intakeOf(const DroppedItem& item, const HighlightBooksCheck& highlightBooks)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily, when its result becomes a QString, so hasError means something
    // only after this line. Being stateless, it also reports a sequence cut off at the end as an
    // error.
    const QString text = utf8.decode(item.data);
    if (utf8.hasError())
        return {};
    return item.type == DroppedItem::Type::url ? intakeOfURL(text, highlightBooks) : intakeOfText(text);
}

} // namespace quillmar
