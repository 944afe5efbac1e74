// The article file and the folder scan from the command line:
//   article-read FILE   the Article in FILE as one JSON object (fields in the
//                       record's order, dates in ISO 8601 UTC, absent values null),
//                       or "not an article file" with status 1
//   article-write       such an object on standard input, written as a file's text
//   scan FOLDER         the ids the scan finds, one a line, in the scan's order
#include "tools/probe/probe.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/folder_scan.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <limits>

namespace quillmar::probe {
namespace {

// headerQuote writes a JSON string literal; it serves here as well.
QString jsonString(const QString& text)
{
    return headerQuote(text);
}

// Keeps absent and empty apart: no value prints null, an empty text prints a pair of quotes.
QString jsonOptional(const std::optional<QString>& text)
{
    return text ? jsonString(*text) : QStringLiteral("null");
}

QString jsonDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("null");
    // The Z in the formats is fixed text, so the time has to be in UTC first: 14:05:09 at +02:00
    // prints as 12:05:09Z. Milliseconds appear only when they are not zero.
    const QDateTime utc = date->toUTC();
    const QString format = utc.time().msec() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")
                                             : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
    return u'"' + utc.toString(format) + u'"';
}

// The shortest text that reads back as the same number.
QString jsonNumber(double value)
{
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value))
        return QStringLiteral("null");
    // The shortest form of a double needs at most 24 characters, so 32 are enough. to_chars()
    // writes no terminating zero, hence the length taken from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString jsonStrings(const QStringList& list)
{
    QStringList items;
    for (const QString& text : list)
        items << jsonString(text);
    return u'[' + items.join(u',') + u']';
}

} // namespace

// Builds the object as text because QJsonObject would sort the members by key and lose the
// record's order. It stands outside the unnamed namespace, so other probe sources can call it.
QString articleJSON(const Article& a)
{
    QStringList highlights;
    for (const Highlight& h : a.highlights) {
        // One arg() call with three texts replaces all markers in a single pass, so a "%2" inside
        // a highlight's text stays as it is. Chained calls would replace it.
        highlights << QStringLiteral("{\"t\":%1,\"n\":%2,\"note\":%3}")
                          .arg(jsonString(h.t), QString::number(h.n), jsonOptional(h.note));
    }
    // The order of this table is the order of the output. A field added here also needs a line in
    // articleWrite(), or it is lost on the way back.
    const std::pair<const char*, QString> fields[] = {
        {"id", jsonString(a.id)},
        {"title", jsonString(a.title)},
        {"url", jsonString(a.url.toString(QUrl::FullyEncoded))},
        {"site", jsonOptional(a.site)},
        {"byline", jsonOptional(a.byline)},
        {"excerpt", jsonString(a.excerpt)},
        {"lang", jsonOptional(a.lang)},
        {"wordCount", QString::number(a.wordCount)},
        {"savedAt", jsonDate(a.savedAt)},
        {"publishedAt", jsonDate(a.publishedAt)},
        {"readAt", jsonDate(a.readAt)},
        {"archivedAt", jsonDate(a.archivedAt)},
        {"progress", jsonNumber(a.progress)},
        {"place", jsonOptional(a.place)},
        {"via", jsonOptional(a.via)},
        {"highlights", u'[' + highlights.join(u',') + u']'},
        {"starred", a.starred ? QStringLiteral("true") : QStringLiteral("false")},
        {"tags", jsonStrings(a.tags)},
        {"extra", jsonStrings(a.extra)},
        {"body", jsonString(a.body)},
        {"arriving", a.arriving ? QStringLiteral("true") : QStringLiteral("false")},
        {"arrival", jsonOptional(a.arrival)},
    };
    QStringList members;
    for (const auto& [name, value] : fields)
        members << u'"' + QString::fromLatin1(name) + QStringLiteral("\":") + value;
    return u'{' + members.join(u',') + u'}';
}

namespace {

int articleRead(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe article-read FILE\n"));
        return 2;
    }
    // Only a final ".md" is cut: "a.b.md" gives the id "a.b", and "notes.txt" stays whole.
    QString id = QFileInfo(args.first()).fileName();
    if (id.endsWith(QLatin1StringView(".md")))
        id.chop(3);
    QString text;
    std::optional<Article> article;
    // A file that cannot be read and a text that is no article both leave `article` empty and get
    // the same answer.
    if (readUtf8File(args.first(), &text))
        article = readArticleFile(text, id);
    if (!article) {
        out(QStringLiteral("not an article file\n"));
        return 1;
    }
    out(articleJSON(*article) + u'\n');
    return 0;
}

// Reads the object that article-read prints. Missing members keep the
// record's defaults; a member of the wrong kind is an error.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object) : m_object(std::move(object)) {}

    QString problem() const { return m_problem; }

    QString text(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            fail(name);
        return value.toString();
    }
    // Unlike text(), this tells a missing or null member from an empty string.
    std::optional<QString> optionalText(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            fail(name);
        return value.toString();
    }
    std::optional<QDateTime> date(const char* name)
    {
        const auto value = optionalText(name);
        if (!value)
            return std::nullopt;
        auto parsed = parseHeaderDate(*value);
        // Reached only when the member is present, so a missing date is fine but an unreadable one
        // is an error. A member of the wrong kind has already been recorded by optionalText().
        if (!parsed)
            fail(name);
        return parsed;
    }
    double number(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        if (!value.isUndefined() && !value.isNull() && !value.isDouble())
            fail(name);
        return value.toDouble();
    }
    int whole(const char* name)
    {
        const double value = number(name);
        // 3.0 passes and 2.5 fails. The range is checked before the cast because converting a
        // double that does not fit in an int is undefined.
        if (value != std::floor(value) || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max()) {
            fail(name);
            return 0;
        }
        return int(value);
    }
    bool boolean(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        // Numbers are not taken for booleans: 1 is an error, not true.
        if (!value.isUndefined() && !value.isNull() && !value.isBool())
            fail(name);
        return value.toBool();
    }
    QStringList texts(const char* name)
    {
        QStringList list;
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        if (value.isUndefined() || value.isNull())
            return list;
        if (!value.isArray()) {
            fail(name);
            return list;
        }
        for (const QJsonValue& item : value.toArray()) {
            // The list goes on after a bad item, which is added as an empty text; the recorded
            // problem is what stops the caller.
            if (!item.isString())
                fail(name);
            list << item.toString();
        }
        return list;
    }
    QList<Highlight> highlights(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1StringView(name));
        if (value.isUndefined() || value.isNull())
            return {};
        // The same objects as the header's highlights line.
        auto parsed = parseHighlightsJSON(QString::fromUtf8(QJsonDocument(value.toArray()).toJson()));
        // toArray() turns any other kind into an empty array, so the parser alone could not tell a
        // wrong kind from an empty list.
        if (!value.isArray() || !parsed)
            fail(name);
        return parsed.value_or(QList<Highlight>());
    }

private:
    void fail(const char* name)
    {
        // Keeps the first problem only: with both "title" and "url" wrong, the message names
        // "title", which articleWrite() reads first.
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("bad value for \"%1\"").arg(QLatin1StringView(name));
    }

    QJsonObject m_object;
    QString m_problem;
};

int articleWrite(const QStringList& args)
{
    if (!args.isEmpty()) {
        err(QStringLiteral("usage: quillmar-probe article-write < ARTICLE.json\n"));
        return 2;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readStandardInput().toUtf8(), &error);
    // Valid JSON is not enough: "[]" parses without error but is no object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        err(QStringLiteral("not an article object\n"));
        return 1;
    }
    ObjectReader in(document.object());
    Article a;
    a.id = in.text("id");
    a.title = in.text("title");
    a.url = QUrl(in.text("url"));
    a.site = in.optionalText("site");
    a.byline = in.optionalText("byline");
    a.excerpt = in.text("excerpt");
    a.lang = in.optionalText("lang");
    a.wordCount = in.whole("wordCount");
    // A missing or null date becomes the current time. An unreadable one does too, but its problem
    // stops the output below.
    a.savedAt = in.date("savedAt").value_or(Clock::now());
    a.publishedAt = in.date("publishedAt");
    a.readAt = in.date("readAt");
    a.archivedAt = in.date("archivedAt");
    a.progress = in.number("progress");
    a.place = in.optionalText("place");
    a.via = in.optionalText("via");
    a.highlights = in.highlights("highlights");
    a.starred = in.boolean("starred");
    a.tags = in.texts("tags");
    a.extra = in.texts("extra");
    a.body = in.text("body");
    a.arriving = in.boolean("arriving");
    a.arrival = in.optionalText("arrival");
    // One check after all the reads covers every member, and it comes before out(), so a bad
    // object prints no partial file.
    if (!in.problem().isEmpty()) {
        err(QStringLiteral("not an article object: %1\n").arg(in.problem()));
        return 1;
    }
    out(writeArticleFile(a));
    return 0;
}

int scan(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe scan FOLDER\n"));
        return 2;
    }
    const FolderScan found = scanLibraryFolder(args.first(), {});
    // A folder that cannot be listed is an error, while a listed folder without articles prints no
    // ids and returns 0.
    if (!found.listed) {
        err(QStringLiteral("cannot list %1\n").arg(args.first()));
        return 1;
    }
    QString lines;
    for (const Article& article : found.articles)
        lines += article.id + u'\n';
    out(lines);
    return 0;
}

const Registration read{{"article-read", "FILE", articleRead}};
const Registration write{{"article-write", "< ARTICLE.json", articleWrite}};
const Registration scanning{{"scan", "FOLDER", scan}};

} // namespace
} // namespace quillmar::probe
