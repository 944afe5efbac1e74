#include "store/article_file.h"

#include "platform/clock.h"
#include "platform/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillmar {
namespace {

// The keys the reader understands; every other key rides along in `extra`.
enum Key { Title, Url, Site, Byline, Lang, Saved, Published, Read, Archived, Words, Progress,
           Starred, Arrival, Excerpt, Highlights, Tags, Place, Via, KeyCount };

constexpr std::array<QLatin1StringView, KeyCount> kKeyNames = {
    QLatin1StringView("title"), QLatin1StringView("url"), QLatin1StringView("site"),
    QLatin1StringView("byline"), QLatin1StringView("lang"), QLatin1StringView("saved"),
    QLatin1StringView("published"), QLatin1StringView("read"), QLatin1StringView("archived"),
    QLatin1StringView("words"), QLatin1StringView("progress"), QLatin1StringView("starred"),
    QLatin1StringView("arrival"), QLatin1StringView("excerpt"), QLatin1StringView("highlights"),
    QLatin1StringView("tags"), QLatin1StringView("place"), QLatin1StringView("via"),
};

int knownKey(QStringView key)
{
    for (int i = 0; i < KeyCount; ++i) {
        if (key == kKeyNames[size_t(i)])
            return i;
    }
    return -1;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A JSON string may escape half of a surrogate pair alone, which UTF-8 cannot
// hold: the writer puts U+FFFD in its place, and so does the reader, so a
// read gives what the next write keeps.
QString withoutLoneSurrogates(QString text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace

// Lone surrogates cannot be encoded as UTF-8, so they become U+FFFD rather
// than failing the whole value.
void appendJSONString(QString& out, QStringView text, bool escapeSlash)
{
    out += u'"';
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < length && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
            continue;
        }
        if (c.isLowSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        switch (u) {
        case u'"': out += QLatin1StringView("\\\""); break;
        case u'\\': out += QLatin1StringView("\\\\"); break;
        case u'\b': out += QLatin1StringView("\\b"); break;
        case u'\f': out += QLatin1StringView("\\f"); break;
        case u'\n': out += QLatin1StringView("\\n"); break;
        case u'\r': out += QLatin1StringView("\\r"); break;
        case u'\t': out += QLatin1StringView("\\t"); break;
        case u'/':
            out += escapeSlash ? QLatin1StringView("\\/") : QLatin1StringView("/");
            break;
        default:
            if (u < 0x20)
                out += QString::asprintf("\\u%04x", unsigned(u));
            else
                out += c;
        }
    }
    out += u'"';
}

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads four hexadecimal digits at `at`; -1 when they are not there.
int readHex4(QStringView text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Decodes a text that must be exactly one JSON string literal.
std::optional<QString> decodeJSONString(QStringView text)
{
    if (text.size() < 2 || text.front() != u'"')
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    const qsizetype length = text.size();
    qsizetype i = 1;
    while (i < length) {
        const QChar c = text[i];
        if (c == u'"')
            return i == length - 1 ? std::optional<QString>(out) : std::nullopt;
        if (c.unicode() < 0x20)
            return std::nullopt;
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= length)
            return std::nullopt;
        const QChar escaped = text[i + 1];
        i += 2;
        switch (escaped.unicode()) {
        case u'"': out += u'"'; break;
        case u'\\': out += u'\\'; break;
        case u'/': out += u'/'; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            const int unit = readHex4(text, i);
            if (unit < 0)
                return std::nullopt;
            i += 4;
            if (QChar::isHighSurrogate(char32_t(unit))) {
                // A surrogate escape must come in a pair to make a character.
                if (i + 6 > length || text[i] != u'\\' || text[i + 1] != u'u')
                    return std::nullopt;
                const int low = readHex4(text, i + 2);
                if (low < 0 || !QChar::isLowSurrogate(char32_t(low)))
                    return std::nullopt;
                i += 6;
                out += QChar(char16_t(unit));
                out += QChar(char16_t(low));
            } else if (QChar::isLowSurrogate(char32_t(unit))) {
                return std::nullopt;
            } else {
                out += QChar(char16_t(unit));
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString tagsJSON(const QStringList& tags)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (i > 0)
            out += u',';
        appendJSONString(out, tags[i], true);
    }
    out += u']';
    return out;
}

// Digits at `at`, exactly `count` of them (or between `count` and `most`).
bool readDigits(QStringView text, qsizetype& at, int count, int& value, int most = 0)
{
    most = std::max(most, count);
    value = 0;
    int read = 0;
    while (read < most && at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at].unicode() - '0');
        ++at;
        ++read;
    }
    return read >= count;
}

bool expect(QStringView text, qsizetype& at, QChar c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

std::optional<QDateTime> makeDate(int year, int month, int day, int hour, int minute, int second, int msec,
                                  std::optional<int> offsetSeconds)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment = offsetSeconds ? QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds)
                                           : QDateTime(date, time, Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    // A moment is written in UTC with a four-digit year; one whose UTC year
    // has no such form (an offset can move a day of year 9999 or 1 past it)
    // would be written as a date no read takes back.
    const QDateTime utc = moment.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

QString highlightsLine(const QList<Highlight>& highlights)
{
    return QStringLiteral("highlights: ") + highlightsJSON(highlights);
}

void appendLine(QString& out, QLatin1StringView key, const QString& value)
{
    out += key;
    out += QLatin1StringView(": ");
    out += value;
    out += u'\n';
}

void appendQuotedLine(QString& out, QLatin1StringView key, QStringView value)
{
    out += key;
    out += QLatin1StringView(": ");
    appendJSONString(out, value, false);
    out += u'\n';
}

// Values written as they are must stay on their line: a line break would end
// the value early and let the rest pass for a header line of its own (or for
// the closing line, turning the header's rest into body).
QString oneLine(const QString& value)
{
    if (!value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString line = value;
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    return line;
}

bool presentAndFilled(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

std::optional<int> parseWholeNumber(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
        value = value * 10 + (text[at].unicode() - '0');
        if (value > std::numeric_limits<int>::max() + qint64(1))
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

// A decimal number as the whole text, read the same in every locale.
std::optional<double> parseDecimal(QStringView text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        ascii += char(c.unicode());
    }
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

} // namespace

QString headerQuote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendJSONString(out, text, false);
    return out;
}

QString headerUnquote(const QString& raw)
{
    const QStringView trimmed = trimBlanks(raw);
    if (trimmed.startsWith(u'"')) {
        if (auto decoded = decodeJSONString(trimmed))
            return *decoded;
    }
    return trimmed.toString();
}

std::optional<QDateTime> parseHeaderDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringView s = trimBlanks(*text);
    if (s.isEmpty())
        return std::nullopt;

    // The day: yyyy-MM-dd, alone meaning local midnight.
    qsizetype at = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, at, 4, year) || !expect(s, at, u'-') || !readDigits(s, at, 2, month) || !expect(s, at, u'-')
        || !readDigits(s, at, 2, day))
        return std::nullopt;
    if (at == s.size())
        return makeDate(year, month, day, 0, 0, 0, 0, std::nullopt);

    const QChar separator = s[at++];
    if (separator != u'T' && separator != u' ')
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(s, at, 2, hour) || !expect(s, at, u':') || !readDigits(s, at, 2, minute) || !expect(s, at, u':')
        || !readDigits(s, at, 2, second))
        return std::nullopt;
    if (at == s.size())
        return makeDate(year, month, day, hour, minute, second, 0, std::nullopt);
    if (separator != u'T')
        return std::nullopt;

    // Internet date-time: optional fraction, then "Z" or an offset.
    int msec = 0;
    if (s[at] == u'.') {
        ++at;
        const qsizetype first = at;
        while (at < s.size() && s[at] >= u'0' && s[at] <= u'9')
            ++at;
        if (at == first)
            return std::nullopt;
        const QStringView fraction = s.mid(first, std::min<qsizetype>(at - first, 3));
        msec = fraction.toInt();
        for (qsizetype n = fraction.size(); n < 3; ++n)
            msec *= 10;
    }
    if (at >= s.size())
        return std::nullopt;
    int offset = 0;
    if (s[at] == u'Z') {
        ++at;
    } else if (s[at] == u'+' || s[at] == u'-') {
        const int sign = s[at] == u'-' ? -1 : 1;
        ++at;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(s, at, 2, offsetHours) || !expect(s, at, u':') || !readDigits(s, at, 2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    return makeDate(year, month, day, hour, minute, second, msec, offset);
}

QString formatHeaderDate(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

std::optional<QString> cleanByline(const QString& text)
{
    QString line;
    line.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace)
                line += u' ';
            inSpace = true;
        } else {
            line += c;
            inSpace = false;
        }
    }
    line = trimBlanks(line).toString();

    static const QRegularExpression lead(
        QStringLiteral("(?i:(words|text|written|story|reporting|article)\\s+by|by)\\s*:?\\s+"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Trimmed by hand rather than with an end-anchored pattern, which would
    // retry from every position of a long run of punctuation.
    auto joiner = [](QChar c) {
        switch (c.unicode()) {
        case u'&': case u',': case u';': case u'\u00B7': case u'|': case u'-': case u'\u2013': case u'\u2014':
            return true;
        default:
            return c.isSpace();
        }
    };
    // A byline is cleaned again at every read of its file, so the cleaning
    // must leave its own result as it is: a lead uncovered by the lead or the
    // trimming before it ("by by X", "- by X") goes as well.
    qsizetype start = 0;
    qsizetype end = line.size();
    for (;;) {
        const qsizetype wasStart = start;
        const qsizetype wasEnd = end;
        const QRegularExpressionMatch match = lead.match(QStringView(line).left(end), start,
                                                         QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch())
            start = match.capturedEnd();
        while (start < end && joiner(line[start]))
            ++start;
        while (end > start && joiner(line[end - 1]))
            --end;
        if (start == wasStart && end == wasEnd)
            break;
    }
    if (start == end)
        return std::nullopt;
    return line.mid(start, end - start);
}

QStringList parseTags(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const QStringView trimmed = trimBlanks(*text);
    if (trimmed.isEmpty())
        return {};

    QStringList pieces;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    bool decoded = error.error == QJsonParseError::NoError && document.isArray();
    if (decoded) {
        const QJsonArray array = document.array();
        for (const QJsonValue& value : array) {
            if (!value.isString()) {
                decoded = false;
                break;
            }
            pieces << withoutLoneSurrogates(value.toString());
        }
    }
    if (!decoded) {
        pieces.clear();
        qsizetype start = 0;
        qsizetype end = trimmed.size();
        while (start < end && (trimmed[start] == u'[' || trimmed[start] == u']'))
            ++start;
        while (end > start && (trimmed[end - 1] == u'[' || trimmed[end - 1] == u']'))
            --end;
        const QStringView list = trimmed.mid(start, end - start);
        auto edge = [](QChar c) { return c == u' ' || c == u'"' || c == u'\''; };
        for (QStringView piece : list.tokenize(u',', Qt::SkipEmptyParts)) {
            qsizetype from = 0;
            qsizetype to = piece.size();
            while (from < to && edge(piece[from]))
                ++from;
            while (to > from && edge(piece[to - 1]))
                --to;
            pieces << piece.mid(from, to - from).toString();
        }
    }

    QStringList tags;
    QSet<QString> seen; // a set, so a long list costs no more than its length
    for (const QString& piece : std::as_const(pieces)) {
        auto tag = normalizeTag(piece);
        if (!tag || seen.contains(*tag))
            continue;
        seen.insert(*tag);
        tags << *tag;
    }
    return tags;
}

QString highlightsJSON(const QList<Highlight>& highlights)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < highlights.size(); ++i) {
        const Highlight& highlight = highlights[i];
        if (i > 0)
            out += u',';
        out += QLatin1StringView("{\"t\":");
        appendJSONString(out, highlight.t, false);
        out += QLatin1StringView(",\"n\":");
        out += QString::number(highlight.n);
        if (highlight.note) {
            out += QLatin1StringView(",\"note\":");
            appendJSONString(out, *highlight.note, false);
        }
        out += u'}';
    }
    out += u']';
    return out;
}

std::optional<QList<Highlight>> parseHighlightsJSON(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Highlight> highlights;
    const QJsonArray array = document.array();
    highlights.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue t = object.value(QLatin1StringView("t"));
        const QJsonValue n = object.value(QLatin1StringView("n"));
        const QJsonValue note = object.value(QLatin1StringView("note"));
        if (!t.isString() || !n.isDouble())
            return std::nullopt;
        const double number = n.toDouble();
        if (number != std::floor(number) || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return std::nullopt;
        Highlight highlight{withoutLoneSurrogates(t.toString()), int(number), std::nullopt};
        if (note.isString())
            highlight.note = withoutLoneSurrogates(note.toString());
        else if (!note.isUndefined() && !note.isNull())
            return std::nullopt;
        highlights << highlight;
    }
    return highlights;
}

QString writeArticleFile(const Article& article)
{
    QString out;
    out.reserve(article.body.size() + article.excerpt.size() + 512);
    out += QLatin1StringView("---\n");
    appendQuotedLine(out, QLatin1StringView("title"), article.title);
    // The address as it was read, while it still names the same address:
    // rewriting it through QUrl would lower-case its host for good.
    const bool asRead = !article.urlText.isEmpty() && QUrl(article.urlText, QUrl::TolerantMode) == article.url;
    appendQuotedLine(out, QLatin1StringView("url"), asRead ? article.urlText : article.url.toString(QUrl::FullyEncoded));
    if (presentAndFilled(article.site))
        appendQuotedLine(out, QLatin1StringView("site"), *article.site);
    if (presentAndFilled(article.byline))
        appendQuotedLine(out, QLatin1StringView("byline"), *article.byline);
    if (presentAndFilled(article.lang))
        appendQuotedLine(out, QLatin1StringView("lang"), *article.lang);
    appendLine(out, QLatin1StringView("saved"), formatHeaderDate(article.savedAt));
    if (article.publishedAt)
        appendLine(out, QLatin1StringView("published"), formatHeaderDate(*article.publishedAt));
    if (article.readAt)
        appendLine(out, QLatin1StringView("read"), formatHeaderDate(*article.readAt));
    if (article.archivedAt)
        appendLine(out, QLatin1StringView("archived"), formatHeaderDate(*article.archivedAt));
    appendLine(out, QLatin1StringView("words"), QString::number(article.wordCount));
    if (article.progress > 0)
        appendLine(out, QLatin1StringView("progress"), QString::asprintf("%.3f", article.progress));
    if (presentAndFilled(article.place))
        appendLine(out, QLatin1StringView("place"), oneLine(*article.place));
    if (presentAndFilled(article.via))
        appendLine(out, QLatin1StringView("via"), oneLine(*article.via));
    if (article.starred)
        out += QLatin1StringView("starred: true\n");
    if (!article.tags.isEmpty())
        appendLine(out, QLatin1StringView("tags"), tagsJSON(article.tags));
    if (presentAndFilled(article.arrival))
        appendQuotedLine(out, QLatin1StringView("arrival"), *article.arrival);
    appendQuotedLine(out, QLatin1StringView("excerpt"), article.excerpt);
    const bool ownHighlights = !article.highlights.isEmpty();
    if (ownHighlights) {
        out += highlightsLine(article.highlights);
        out += u'\n';
    }
    // Whether the last unknown key's line was written: the indented lines
    // below a key go with it, since below a line left out they would read
    // as the rest of the value written before them.
    bool keyWritten = false;
    for (const QString& line : article.extra) {
        if (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t')) {
            if (keyWritten) {
                out += oneLine(line);
                out += u'\n';
            }
            continue;
        }
        keyWritten = false;
        // A highlights line kept in `extra` is one the reader could not decode.
        // Written after the article's own highlights it would win on the next
        // read and lose them, so it goes once the article has highlights again.
        if (ownHighlights && line.startsWith(QLatin1StringView("highlights:")))
            continue;
        // A line is carried only while it reads back as the same unknown
        // line. A stray "---" kept from a doubled opening line would end the
        // header here and push its rest into the body; a key the reader did not
        // know because of a line break in it ("title\r:") would come back as
        // that field once the break is written as a space.
        const QString written = oneLine(line);
        // Nor a line whose break ("\r:") written as a space would indent it:
        // it would read as the rest of the value before it.
        if (written == QLatin1StringView("---") || written.startsWith(u' ') || written.startsWith(u'\t'))
            continue;
        if (const qsizetype colon = written.indexOf(u':'); colon >= 0 && written != line
            && knownKey(trimBlanks(QStringView(written).left(colon))) >= 0)
            continue;
        out += written;
        out += u'\n';
        keyWritten = true;
    }
    out += QLatin1StringView("---\n\n");
    out += article.body;
    out += u'\n';
    return out;
}

QByteArray writeArticleFileUtf8(const Article& article)
{
    // The header is the text writer's own: around an empty body it ends with
    // the body's closing line break, which goes after the body instead.
    Article header = article;
    header.body.clear();
    QString head = writeArticleFile(header);
    head.chop(1);
    // toUtf8() writes a lone surrogate as "?", the encoder as U+FFFD: a text
    // holding one takes the text writer's way, so the bytes never differ.
    if (!QStringView(head).isValidUtf16() || !QStringView(article.body).isValidUtf16())
        return writeArticleFile(article).toUtf8();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Sized for the worst case; only the bytes written are ever touched.
    QByteArray out(encoder.requiredSpace(head.size() + article.body.size() + 1), Qt::Uninitialized);
    char* end = encoder.appendToBuffer(out.data(), head);
    end = encoder.appendToBuffer(end, article.body);
    *end++ = '\n';
    out.truncate(end - out.constData());
    return out;
}

QByteArray writeArticleFileUtf8(const Article& article, QByteArray buffer, qsizetype from, qsizetype length)
{
    Article header = article;
    header.body.clear();
    QByteArray head = writeArticleFileUtf8(header);
    head.chop(1); // the body's closing line break, which goes after the body
    const qsizetype total = head.size() + length + 1;
    if (buffer.size() < total)
        buffer.resize(total);
    char* data = buffer.data();
    if (length > 0)
        std::memmove(data + head.size(), data + from, size_t(length));
    std::memcpy(data, head.constData(), size_t(head.size()));
    data[total - 1] = '\n';
    buffer.truncate(total);
    return buffer;
}

namespace {

// Spaces at the start of a line: the indentation YAML counts (a tab is none).
qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

// The lines of a block below its key, each without the block's indentation
// (more stays), blank lines as empty ones. The indentation is the one the
// header gives ("|2"), else that of the first line that holds text.
QStringList blockLines(const QList<QStringView>& below, int givenIndent)
{
    qsizetype indent = givenIndent;
    if (indent <= 0) {
        for (const QStringView line : below) {
            if (!trimBlanks(line).isEmpty()) {
                indent = leadingSpaces(line);
                break;
            }
        }
    }
    QStringList lines;
    for (const QStringView line : below) {
        if (trimBlanks(line).isEmpty())
            lines << QString();
        else
            lines << line.mid(std::min(indent, leadingSpaces(line))).toString();
    }
    return lines;
}

// A folded block's lines as one text: a line break between two lines of
// text is a space, each blank line between them a line break; around a
// line indented further than the block the breaks stay as written.
QString foldBlock(const QStringList& lines)
{
    QString text;
    bool first = true;
    bool previousIndented = false;
    int blanks = 0;
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            ++blanks;
            continue;
        }
        const bool indented = line.front() == u' ' || line.front() == u'\t';
        if (first)
            text += QString(blanks, u'\n');
        else if (indented || previousIndented)
            text += QString(blanks + 1, u'\n');
        else
            text += blanks == 0 ? QString(u' ') : QString(blanks, u'\n');
        text += line;
        first = false;
        previousIndented = indented;
        blanks = 0;
    }
    return text;
}

// YAML's escapes of a double-quoted value that JSON lacks, written as JSON
// writes them, so the value decodes as a JSON string: "\ " is a space, "\_"
// a no-break space, "\x41" and "\U0001F600" characters by their number.
QString jsonEscapes(QStringView quoted)
{
    QString out;
    out.reserve(quoted.size());
    const auto unit = [&out](char32_t code) {
        out += QString::asprintf("\\u%04x", unsigned(code));
    };
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != u'\\' || i + 1 == quoted.size()) {
            out += quoted[i];
            continue;
        }
        const QChar next = quoted[++i];
        const auto hexDigits = [&](qsizetype count) -> std::optional<char32_t> {
            if (i + count >= quoted.size())
                return std::nullopt;
            char32_t code = 0;
            for (qsizetype k = 1; k <= count; ++k) {
                const int digit = hexValue(quoted[i + k]);
                if (digit < 0)
                    return std::nullopt;
                code = code * 16 + char32_t(digit);
            }
            i += count;
            return code;
        };
        switch (next.unicode()) {
        case u' ': out += u' '; break;
        case u'\t': out += QLatin1StringView("\\t"); break;
        case u'_': unit(0xA0); break;
        case u'N': unit(0x85); break;
        case u'L': unit(0x2028); break;
        case u'P': unit(0x2029); break;
        case u'0': unit(0); break;
        case u'a': unit(7); break;
        case u'e': unit(0x1B); break;
        case u'v': unit(0x0B); break;
        case u'x':
        case u'U': {
            const std::optional<char32_t> code = hexDigits(next == u'x' ? 2 : 8);
            if (!code || *code > 0x10FFFF) {
                out += u'\\';
                out += next;
            } else if (*code > 0xFFFF) {
                unit(QChar::highSurrogate(*code));
                unit(QChar::lowSurrogate(*code));
            } else {
                unit(*code);
            }
            break;
        }
        default:
            out += u'\\';
            out += next;
        }
    }
    return out;
}

// A value YAML continues on the indented lines below its key (`below`,
// blank lines among them): a block, "|" (literal) or ">" (folded) with its
// indicators, taken as written; or a plain or quoted value, its line
// breaks folded as YAML folds them. A block's final line breaks are no part
// of a value here, whatever its indicator keeps.
struct ContinuedValue {
    QString text;
    bool block = false;
};

// The header of a block: "|" or ">", then indicators of its indentation
// and final line breaks, then maybe a comment.
std::optional<QStringView> blockHeader(QStringView head)
{
    QStringView indicator = trimBlanks(head);
    if (const qsizetype comment = indicator.indexOf(QLatin1StringView(" #")); comment >= 0)
        indicator = trimBlanks(indicator.left(comment));
    const bool isBlock = !indicator.isEmpty() && (indicator.front() == u'|' || indicator.front() == u'>')
        && indicator.size() <= 3 && std::all_of(indicator.begin() + 1, indicator.end(), [](QChar c) {
               return c == u'+' || c == u'-' || (c >= u'1' && c <= u'9');
           });
    return isBlock ? std::optional(indicator) : std::nullopt;
}

ContinuedValue continuedValue(QStringView head, QList<QStringView> below)
{
    while (!below.isEmpty() && trimBlanks(below.back()).isEmpty())
        below.removeLast();
    if (const std::optional<QStringView> indicator = blockHeader(head)) {
        int indent = 0;
        for (const QChar c : indicator->mid(1)) {
            if (c >= u'1' && c <= u'9')
                indent = c.unicode() - u'0';
        }
        const QStringList lines = blockLines(below, indent);
        return {indicator->front() == u'|' ? lines.join(u'\n') : foldBlock(lines), true};
    }
    const QStringView indicator = trimBlanks(head);
    // A plain or quoted value: each line trimmed; a break between two lines
    // is a space, each blank line a break. In a double-quoted value a
    // backslash at a line's end joins the lines with nothing between.
    const bool doubleQuoted = indicator.startsWith(u'"');
    QString text = indicator.toString();
    // Whether the text so far ends in an escaping backslash, which goes.
    const auto joined = [&text, doubleQuoted] {
        qsizetype slashes = 0;
        while (slashes < text.size() && text[text.size() - 1 - slashes] == u'\\')
            ++slashes;
        if (!doubleQuoted || slashes % 2 == 0)
            return false;
        text.chop(1);
        return true;
    };
    bool joinNext = joined();
    int blanks = 0;
    for (const QStringView line : below) {
        const QStringView piece = trimBlanks(line);
        if (piece.isEmpty()) {
            ++blanks;
            continue;
        }
        if (!joinNext)
            text += text.isEmpty() || blanks > 0 ? QString(blanks, u'\n') : QString(u' ');
        text += piece;
        blanks = 0;
        joinNext = joined();
    }
    return {doubleQuoted ? jsonEscapes(text) : text, false};
}

// Reads the header of `text` and takes the body from `body` when given (the
// caller's own copy of the text, moved in) or copies it otherwise.
std::optional<Article> readArticle(const QString& text, QString* body, const QString& id)
{
    const QStringView whole(text);
    if (!whole.startsWith(QLatin1StringView("---\n")))
        return std::nullopt;
    const qsizetype closing = whole.indexOf(QLatin1StringView("\n---\n"), 4);
    if (closing < 0)
        return std::nullopt;
    const QStringView header = whole.mid(4, closing - 4);
    QStringView rest = whole.mid(closing + 5);
    if (rest.startsWith(u'\n'))
        rest = rest.mid(1);
    qsizetype bodyStart = 0;
    qsizetype bodyEnd = rest.size();
    while (bodyStart < bodyEnd && isLineBreak(rest[bodyStart]))
        ++bodyStart;
    while (bodyEnd > bodyStart && isLineBreak(rest[bodyEnd - 1]))
        --bodyEnd;

    std::array<std::optional<QStringView>, KeyCount> values;
    // The indented lines below a known key (its tags aside): the rest of a
    // value YAML continues there, as note-taking apps write long ones.
    std::array<QList<QStringView>, KeyCount> below;
    QStringList tagItems;
    QStringList extra;
    std::optional<QStringView> currentKey;
    int continuing = -1;
    for (QStringView line : header.tokenize(u'\n')) {
        const QStringView trimmed = trimBlanks(line);
        const bool indented = !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
        if (continuing >= 0 && (indented || trimmed.isEmpty())) {
            below[size_t(continuing)] << line;
            continue;
        }
        continuing = -1;
        if (trimmed.isEmpty())
            continue;
        if (indented || trimmed.startsWith(QLatin1StringView("- "))) {
            if (!currentKey)
                continue;
            const int key = knownKey(*currentKey);
            if (key == Tags && trimmed.startsWith(QLatin1StringView("- ")))
                tagItems << trimmed.mid(2).toString();
            else if (key < 0)
                extra << line.toString();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            extra << line.toString();
            continue;
        }
        currentKey = trimBlanks(line.left(colon));
        const int key = knownKey(*currentKey);
        if (key >= 0) {
            values[size_t(key)] = line.mid(colon + 1);
            below[size_t(key)].clear();
            if (key != Tags)
                continuing = key;
        } else {
            extra << line.toString();
        }
    }
    // A value continued below its key is read whole, as YAML reads it.
    std::array<std::optional<QString>, KeyCount> continued;
    std::array<bool, KeyCount> block{};
    for (size_t key = 0; key < size_t(KeyCount); ++key) {
        if (!values[key])
            continue;
        if (!blockHeader(*values[key]) && std::all_of(below[key].cbegin(), below[key].cend(), [](QStringView line) {
                return trimBlanks(line).isEmpty();
            }))
            continue;
        ContinuedValue value = continuedValue(*values[key], below[key]);
        continued[key] = std::move(value.text);
        block[key] = value.block;
    }

    auto raw = [&](Key key) -> std::optional<QString> {
        if (const auto& value = continued[size_t(key)])
            return *value;
        if (const auto& value = values[size_t(key)])
            return value->toString();
        return std::nullopt;
    };
    // A block is its text as written, never a JSON string.
    auto unquoted = [&](Key key) -> std::optional<QString> {
        if (block[size_t(key)])
            return continued[size_t(key)];
        if (const auto value = raw(key))
            return headerUnquote(*value);
        return std::nullopt;
    };
    auto trimmedValue = [&](Key key) -> std::optional<QStringView> {
        if (const auto& value = continued[size_t(key)])
            return trimBlanks(*value);
        if (const auto& value = values[size_t(key)])
            return trimBlanks(*value);
        return std::nullopt;
    };
    auto nonEmpty = [](std::optional<QString> value) -> std::optional<QString> {
        return value && !value->isEmpty() ? value : std::nullopt;
    };

    const auto urlText = unquoted(Url);
    if (!urlText || urlText->isEmpty())
        return std::nullopt;
    const QUrl url(*urlText, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;

    Article article;
    article.id = id;
    article.title = unquoted(Title).value_or(QStringLiteral("Untitled"));
    article.url = url;
    article.urlText = *urlText;
    article.site = unquoted(Site);
    if (const auto byline = unquoted(Byline))
        article.byline = cleanByline(*byline);
    article.excerpt = unquoted(Excerpt).value_or(QString());
    article.lang = unquoted(Lang);
    // A file without a usable saved date counts as saved at the moment of reading.
    const std::optional<QDateTime> saved = parseHeaderDate(raw(Saved));
    article.savedAt = saved ? *saved : Clock::now();
    article.publishedAt = parseHeaderDate(raw(Published));
    article.readAt = parseHeaderDate(raw(Read));
    article.archivedAt = parseHeaderDate(raw(Archived));
    if (const auto progress = trimmedValue(Progress))
        article.progress = parseDecimal(*progress).value_or(0);
    if (const auto place = trimmedValue(Place); place && !place->isEmpty())
        article.place = place->toString();
    if (const auto via = trimmedValue(Via); via && !via->isEmpty())
        article.via = via->toString();
    if (const auto starred = trimmedValue(Starred))
        article.starred = *starred == QLatin1StringView("true");
    article.tags = parseTags(raw(Tags));
    if (article.tags.isEmpty())
        article.tags = parseTags(QLatin1StringView("[") + tagItems.join(QLatin1StringView(", ")) + u']');
    article.arrival = nonEmpty(unquoted(Arrival));
    if (const auto highlights = raw(Highlights)) {
        if (auto decoded = parseHighlightsJSON(*highlights))
            article.highlights = std::move(*decoded);
        else
            extra << QLatin1StringView("highlights:") + oneLine(*highlights);
    }
    article.extra = std::move(extra);

    // A missing count, and counts for Chinese and Japanese text (which other
    // tools count by spaces, and so far too low), are made again from the body.
    std::optional<int> stored;
    if (const auto words = trimmedValue(Words))
        stored = parseWholeNumber(*words);
    const int count = stored.value_or(0);
    const QString lang = article.lang.value_or(QString()).toLower();
    const QStringView bodyText = rest.mid(bodyStart, bodyEnd - bodyStart);
    if (count == 0 || lang.startsWith(QLatin1StringView("zh")) || lang.startsWith(QLatin1StringView("ja")))
        article.wordCount = std::max(count, countWords(bodyText));
    else
        article.wordCount = count;

    // Last, since every view above points into the text the body may take over.
    if (body) {
        const qsizetype offset = bodyText.data() - whole.data();
        const qsizetype length = bodyText.size();
        body->truncate(offset + length);
        body->remove(0, offset);
        // Text in scripts that take fewer UTF-8 bytes than UTF-16 units left
        // room behind; a library keeps thousands of bodies at once.
        if (body->capacity() > length + length / 2 + 4096)
            body->squeeze();
        article.body = std::move(*body);
    } else {
        article.body = bodyText.toString();
    }
    return article;
}

} // namespace

std::optional<Article> readArticleFile(const QString& text, const QString& id)
{
    return readArticle(text, nullptr, id);
}

std::optional<Article> readArticleFile(QString&& text, const QString& id)
{
    // The header is read from a view of the text before the body takes it over.
    QString owned = std::move(text);
    return readArticle(owned, &owned, id);
}

Article placeholderArticle(const QString& id)
{
    Article article;
    article.id = id;
    article.savedAt = Clock::now();
    QString name = id;
    if (id.size() > 11 && id[10] == u'-') {
        if (auto day = parseHeaderDate(id.left(10) + QLatin1StringView("T12:00:00Z"))) {
            article.savedAt = *day;
            name = id.mid(11);
        }
    }
    static const QRegularExpression counter(QStringLiteral("-\\d+$"), QRegularExpression::UseUnicodePropertiesOption);
    QString title = name;
    title.remove(counter);
    title.replace(u'-', u' ');
    if (!title.isEmpty()) {
        const qsizetype first = title.front().isHighSurrogate() && title.size() > 1 ? 2 : 1;
        title = title.left(first).toUpper() + title.mid(first);
    }
    article.title = title.isEmpty() ? QStringLiteral("An article") : title;
    article.url = QUrl(QLatin1StringView("icloud:") + id);
    article.arriving = true;
    return article;
}

bool Article::headerDiffers(const Article& a, const Article& b)
{
    // An article made here has no address text yet; its file's text is no change.
    const bool urlTextDiffers = !a.urlText.isEmpty() && !b.urlText.isEmpty() && a.urlText != b.urlText;
    return a.title != b.title || a.url != b.url || urlTextDiffers || a.site != b.site || a.byline != b.byline
        || a.excerpt != b.excerpt || a.lang != b.lang || a.wordCount != b.wordCount || a.savedAt != b.savedAt
        || a.publishedAt != b.publishedAt || a.readAt != b.readAt || a.archivedAt != b.archivedAt
        || a.progress != b.progress || a.place != b.place || a.via != b.via || a.highlights != b.highlights
        || a.starred != b.starred || a.body != b.body || a.arriving != b.arriving || a.arrival != b.arrival
        || a.tags != b.tags || a.extra != b.extra;
}

} // namespace quillmar
