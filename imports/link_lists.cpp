/*
 * Turns a chosen list file into import items by picking the reader that fits it. importItems calls
 * readLinkListFile, which enforces the size limit and reads the bytes; readLinkList then picks a
 * reader by extension and, when that does not settle it, by the text itself. decodeListText
 * supplies the text for the readers other than the plist one. Only reading the file can fail;
 * after that a list is returned, even if empty.
 */
#include "imports/link_lists.h"

#include "imports/reading_list.h"
#include "platform/address.h"
#include "platform/files.h"
#include "platform/text.h"

#include <QFileInfo>

namespace quillmar {

QString linkReaderName(LinkReader reader)
{
    switch (reader) {
    case LinkReader::Plist: return QStringLiteral("plist");
    case LinkReader::CSV: return QStringLiteral("csv");
    case LinkReader::HTML: return QStringLiteral("html");
    case LinkReader::Plain: return QStringLiteral("plain");
    }
    return {};
}

Result<QList<ImportItem>, ImportReadError> importItems(const QUrl& file)
{
    auto list = readLinkListFile(file.toLocalFile());
    if (!list)
        return list.error();
    return std::move(list).value().items;
}

Result<LinkList, ImportReadError> readLinkListFile(const QString& path)
{
    const QFileInfo info(path);
    // Tested ahead of the read so that an oversized file is reported as such and not as
    // unreadable.
    if (info.isFile() && info.size() > kLinkListFileLimit)
        return ImportReadError{ImportReadError::Code::TooLarge, QStringLiteral("This file is too large to import.")};
    // A FIFO or device with a list's name is refused here, never read.
    const std::optional<QByteArray> bytes = readRegularFile(path, kLinkListFileLimit);
    if (!bytes)
        return ImportReadError{ImportReadError::Code::Unreadable, QStringLiteral("That file could not be read.")};
    return readLinkList(*bytes, info.suffix().toLower());
}

QString decodeListText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    if (isValidUtf8(view))
        return QString::fromUtf8(view);
    // Latin 1 gives every byte a character, so this fallback cannot fail.
    return QString::fromLatin1(view);
}

std::optional<QUrl> listWebLink(QStringView text)
{
    // The scheme as written: QUrl lower-cases it, and "HTTP://" is refused.
    const qsizetype colon = text.indexOf(u':');
    const QStringView scheme = colon < 0 ? QStringView() : text.first(colon);
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    const QUrl address(text.toString(), QUrl::StrictMode);
    if (!address.isValid() || !isWebAddress(address))
        return std::nullopt;
    return address;
}

LinkList readLinkList(const QByteArray& bytes, const QString& extension)
{
    // The plist reader gets the raw bytes, as a property list may be binary and decoding would
    // damage it.
    if (extension == u"plist")
        return {LinkReader::Plist, readingListFromBytes(bytes)};
    const QString text = decodeListText(bytes);
    if (extension == u"csv")
        return {LinkReader::CSV, csvLinkItems(text)};
    // A bookmarks file named as one is read as one, even when a comma and
    // "url" stand near its start, as they do in most.
    if (extension == u"html" || extension == u"htm")
        return {LinkReader::HTML, bookmarkHTMLItems(text)};
    const QStringView opening = firstCharacters(text, 400);
    if (opening.contains(u',') && opening.contains(u"url", Qt::CaseInsensitive))
        return {LinkReader::CSV, csvLinkItems(text)};
    // Reached only when the opening did not look like CSV. The doctype must stand in the first 200
    // characters, but one "<a href" anywhere in the text is enough.
    if (firstCharacters(text, 200).contains(u"<!doctype", Qt::CaseInsensitive)
        || QStringView(text).contains(u"<a href", Qt::CaseInsensitive))
        return {LinkReader::HTML, bookmarkHTMLItems(text)};
    return {LinkReader::Plain, plainLinkItems(text)};
}

} // namespace quillmar
