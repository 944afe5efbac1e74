/*
 * Builds a book with its highlighted passages from an exported JSON document or CSV table, and the
 * web link its article gets. Both readers follow one path: check the shape of the input, gather
 * passages and drop those without a quote, give up if none remain, then fill in title, author,
 * address and site. An address found in the export is used only when webAddress accepts it;
 * otherwise a link is made from the title or the title id.
 */
#include "imports/libby_books.h"

#include "imports/import_item.h"
#include "imports/import_text.h"
#include "imports/link_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <cmath>

namespace quillmar {

namespace {

// `prefix` goes into the address as it is, so it must already be valid query text ending where the
// words belong, as "query=" does; only `words` is escaped. A title "Salt & Sea" becomes
// "query=Salt%20%26%20Sea".
QUrl searchLink(QStringView host, QStringView path, const QByteArray& prefix, const QString& words)
{
    // toPercentEncoding leaves only the unreserved characters; a reserved one
    // left bare ("&" or "+") would split or change the search words.
    QByteArray encoded = "https://" + host.toUtf8() + path.toUtf8() + "?" + prefix;
    encoded += QUrl::toPercentEncoding(words);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl libbySearchLink(const QString& title)
{
    return searchLink(kLibbyAppHost, u"/search", "query=", title);
}

// An address from an export counts only on the web: a "javascript:" or
// "file:" address would otherwise become the article's link.
std::optional<QUrl> webAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The scheme is cut from the text as written, because QUrl lower-cases its own copy; an
    // address starting "HTTPS:" is therefore refused here although it parses.
    const QString scheme = text.section(u':', 0, 0);
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QUrl kindleBookLink(const QString& title, const std::optional<QString>& author)
{
    const QString words = author ? title + u' ' + *author : title;
    return searchLink(kKindleStoreHost, u"/s", "i=digital-text&k=", words);
}

QUrl libbyBookLink(const QString& title, const std::optional<QString>& titleId)
{
    if (titleId && !titleId->isEmpty()) {
        const QUrl share(QStringLiteral("https://") + QStringView(kLibbyShareHost).toString() + QStringLiteral("/title/") + *titleId,
                         QUrl::StrictMode);
        // The id is put in unescaped, so the strict parse decides: an id holding a space, for
        // instance, makes the address invalid and the title search is used instead.
        if (share.isValid())
            return share;
    }
    return libbySearchLink(title);
}

std::optional<LibbyBook> libbyBookFromJSON(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    if (!root.value(u"readingJourney").isObject())
        return std::nullopt;
    const QJsonObject journey = root.value(u"readingJourney").toObject();

    const QJsonValue titleValue = journey.value(u"title");
    QString title = QStringLiteral("A book");
    std::optional<QUrl> address;
    std::optional<QString> titleId;
    // The title may be an object with text, url and titleId, or a bare string. Each part is
    // type-checked by itself, so a wrong kind of url does not lose the text; only the object form
    // can supply an address or an id.
    if (titleValue.isObject()) {
        const QJsonObject titleObject = titleValue.toObject();
        if (titleObject.value(u"text").isString())
            title = titleObject.value(u"text").toString();
        if (titleObject.value(u"url").isString())
            address = webAddress(titleObject.value(u"url").toString());
        if (titleObject.value(u"titleId").isString())
            titleId = titleObject.value(u"titleId").toString();
    } else if (titleValue.isString()) {
        title = titleValue.toString();
    }

    // One element of another kind makes the whole list of another kind.
    QList<QJsonObject> highlights;
    const QJsonValue highlightsValue = root.value(u"highlights");
    if (highlightsValue.isArray()) {
        for (const QJsonValue& item : highlightsValue.toArray()) {
            if (!item.isObject()) {
                highlights.clear();
                break;
            }
            highlights.append(item.toObject());
        }
    }

    LibbyBook book;
    for (const QJsonObject& highlight : highlights) {
        // A key present with the wrong kind of value still counts as present.
        const QJsonValue quoteValue =
            highlight.contains(u"quote") ? highlight.value(u"quote") : highlight.value(u"text");
        if (!quoteValue.isString())
            continue;
        LibbyBook::Passage passage;
        passage.quote = collapseSpaces(quoteValue.toString());
        if (passage.quote.isEmpty())
            continue;
        const QJsonValue noteValue =
            highlight.contains(u"note") ? highlight.value(u"note") : highlight.value(u"notes");
        if (noteValue.isString())
            passage.note = nonEmpty(collapseSpaces(noteValue.toString()));
        const QJsonValue stamp = highlight.value(u"timestamp");
        if (stamp.isDouble()) {
            const double t = stamp.toDouble();
            // Numbers above 1e11 are taken as milliseconds: 1700000000000 is divided to 1700000000
            // seconds, while 1700000000 passes unchanged.
            passage.date = dateFromUnixSeconds(t > 1e11 ? t / 1000 : t);
        }
        if (highlight.value(u"chapter").isString())
            passage.chapter = collapseSpaces(highlight.value(u"chapter").toString());
        if (highlight.value(u"percent").isDouble())
            passage.percent = highlight.value(u"percent").toDouble();
        book.passages.append(passage);
    }
    if (book.passages.isEmpty())
        return std::nullopt;

    book.title = collapseSpaces(title);
    if (journey.value(u"author").isString())
        book.author = collapseSpaces(journey.value(u"author").toString());
    book.url = address ? *address : libbyBookLink(title, titleId);
    book.site = QStringLiteral("Libby");
    return book;
}

std::optional<LibbyBook> libbyBookFromText(const QString& text, const QString& fileName)
{
    const QList<QStringList> rows = csvRows(text);
    if (rows.isEmpty())
        return std::nullopt;
    QStringList header;
    for (const QString& cell : rows.first())
        header.append(cell.trimmed().toLower());

    // The first candidate present wins, wherever its column stands.
    const auto column = [&header](std::initializer_list<const char16_t*> names) -> qsizetype {
        for (const char16_t* name : names) {
            const qsizetype at = header.indexOf(QStringView(name));
            if (at >= 0)
                return at;
        }
        return -1;
    };
    const qsizetype quoteAt = column({u"quote", u"highlight", u"highlighted text", u"text", u"passage"});
    // A quote column alone is not enough: a column named chapter, percent, progress or location
    // must be there too. "section" and "position" are read below but do not count here, so a
    // header of "quote,section" gives none.
    if (quoteAt < 0 || column({u"chapter", u"percent", u"progress", u"location"}) < 0)
        return std::nullopt;
    const qsizetype chapterAt = column({u"chapter", u"section"});
    const qsizetype percentAt = column({u"percent", u"progress", u"location", u"position"});
    const qsizetype noteAt = column({u"note", u"notes", u"annotation", u"comment"});
    const qsizetype dateAt = column({u"timestamp", u"date", u"created", u"time"});
    const qsizetype titleAt = column({u"title", u"book", u"book title"});
    const qsizetype authorAt = column({u"author", u"creator"});
    const qsizetype urlAt = column({u"url", u"link", u"title url"});

    LibbyBook book;
    QString title, author, url;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        // A missing column (-1) and a row shorter than the header both read as an empty cell, so
        // the lines below need no bounds checks.
        const auto cell = [&row](qsizetype at) {
            return at >= 0 && at < row.size() ? collapseSpaces(row[at]) : QString();
        };
        // Title, author and address each come from the first row that has one. They are read
        // before the quote test, so a row without a quote can still supply them.
        if (title.isEmpty())
            title = cell(titleAt);
        if (author.isEmpty())
            author = cell(authorAt);
        if (url.isEmpty())
            url = cell(urlAt);
        LibbyBook::Passage passage;
        passage.quote = cell(quoteAt);
        if (passage.quote.isEmpty())
            continue;
        bool ok = false;
        double percent = cell(percentAt).remove(u'%').toDouble(&ok);
        // "nan" and "inf" read as numbers but are no place in the book; a
        // NaN would also break the order of every passage sorted by it.
        if (!ok || !std::isfinite(percent))
            percent = 0;
        // Values above 1 are divided by 100: "45%" loses its sign, reads as 45 and is stored as
        // 0.45, while "0.45" stays as it is. Text that is no number, or a missing column, gives 0.
        passage.percent = percent > 1 ? percent / 100 : percent;
        passage.note = nonEmpty(cell(noteAt));
        passage.chapter = cell(chapterAt);
        passage.date = parseLooseDate(cell(dateAt));
        book.passages.append(passage);
    }
    if (book.passages.isEmpty())
        return std::nullopt;

    book.title = title.isEmpty() ? cleanLibbyTitle(fileName) : title;
    // An address that webAddress refuses is replaced by a search for book.title, which must
    // therefore be set first.
    const std::optional<QUrl> address = webAddress(url);
    book.url = address ? *address : libbySearchLink(book.title);
    book.author = nonEmpty(author);
    book.site = QStringLiteral("Libby");
    return book;
}

// Export words go first, then runs of dashes and underscores become spaces:
// "libby-highlights-dune_messiah" turns into "dune messiah", and its first letter is raised to
// give "Dune messiah".
QString cleanLibbyTitle(const QString& fileName)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(libby|reading[- ]?journey|highlights?|export|bookmarks?)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression dashes(QStringLiteral("[-_]+"));
    QString title = fileName;
    title.replace(words, QStringLiteral(" "));
    title.replace(dashes, QStringLiteral(" "));
    title = collapseSpaces(title);
    // A name made only of such words, like "libby-export", leaves nothing; this must be caught
    // before title[0] is touched, which needs a character to exist.
    if (title.isEmpty())
        return QStringLiteral("A book from Libby");
    title[0] = title[0].toUpper();
    return title;
}

} // namespace quillmar
