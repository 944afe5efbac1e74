#include "imports/kindle_import.h"

#include "imports/import_text.h"
#include "imports/scan_text.h"
#include "platform/files.h"
#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

namespace quillmar::KindleImport {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

std::optional<qint64> readDecimal(QStringView digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // toLongLong allows a sign and surrounding blanks; a run of numerals has neither.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return value;
}

QList<qint64> numberRuns(QStringView text)
{
    QList<qint64> numbers;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isNumber()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isNumber())
            ++end;
        if (const std::optional<qint64> value = readDecimal(text.mid(i, end - i)))
            numbers << *value;
        i = end;
    }
    return numbers;
}

struct KindWords {
    std::optional<Clip::Kind> kind;
    std::array<const char16_t*, 9> words;
};

// nullopt: the record is a bookmark and is skipped. `lower` is the meta
// line lower-cased.
std::optional<Clip::Kind> kindOf(QStringView lower)
{
    static const KindWords table[] = {
        {Clip::Kind::highlight,
         {u"highlight", u"markierung", u"surlignement", u"subrayado", u"evidenziazione", u"destaque", u"markering",
          u"マーカー", u"标注"}},
        {Clip::Kind::note, {u"note", u"notiz", u"nota", u"notitie", u"メモ", u"笔记"}},
        {std::nullopt, {u"bookmark", u"lesezeichen", u"signet", u"marcador", u"segnalibro"}},
    };
    for (const KindWords& row : table) {
        for (const char16_t* word : row.words) {
            if (word && lower.contains(QStringView(word)))
                return row.kind;
        }
    }
    return Clip::Kind::highlight;
}

// The text lower-cased into `buffer`: by hand for ASCII, which meta lines
// nearly always are, so no new string is made per record.
QStringView lowered(QStringView text, QString& buffer)
{
    buffer.resize(text.size());
    QChar* out = buffer.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            buffer = text.toString().toLower();
            return buffer;
        }
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return buffer;
}

// A small reader of the four English forms a Kindle writes its dates in:
//   Sunday, 5 March 2023 14:03:22        Sunday, March 5, 2023 2:03:22 PM
//   Sunday, 5 March 2023 2:03:22 PM      Sunday, March 5, 2023 14:03:22
// The weekday is read but not checked, as the platform's parser does not.
class DateReader {
public:
    DateReader(QStringView text, const QTimeZone& zone) : m_text(text), m_zone(zone) {}

    std::optional<QDateTime> read()
    {
        if (!weekday() || !literal(u", "))
            return std::nullopt;
        int day = 0;
        int month = 0;
        const qsizetype mark = m_at;
        if (const std::optional<int> d = number(1, 2)) {
            // d MMMM yyyy
            day = *d;
            if (!literal(u" ") || !(month = monthName()))
                return std::nullopt;
        } else {
            m_at = mark;
            // MMMM d, yyyy
            if (!(month = monthName()) || !literal(u" "))
                return std::nullopt;
            const std::optional<int> dayNumber = number(1, 2);
            if (!dayNumber || !literal(u","))
                return std::nullopt;
            day = *dayNumber;
        }
        const std::optional<int> year = literal(u" ") ? number(4, 4) : std::nullopt;
        if (!year || !literal(u" "))
            return std::nullopt;
        std::optional<int> hour = number(1, 2);
        if (!hour || !literal(u":"))
            return std::nullopt;
        const std::optional<int> minute = number(2, 2);
        if (!minute || !literal(u":"))
            return std::nullopt;
        const std::optional<int> second = number(2, 2);
        if (!second)
            return std::nullopt;
        if (m_at < m_text.size()) {
            if (!literal(u" "))
                return std::nullopt;
            const QStringView rest = m_text.mid(m_at);
            const bool am = rest.compare(u"AM", Qt::CaseInsensitive) == 0;
            const bool pm = rest.compare(u"PM", Qt::CaseInsensitive) == 0;
            if ((!am && !pm) || *hour < 1 || *hour > 12)
                return std::nullopt;
            hour = *hour % 12 + (pm ? 12 : 0);
        }
        const QDate date(*year, month, day);
        const QTime time(*hour, *minute, *second);
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return QDateTime(date, time, m_zone);
    }

private:
    bool literal(QStringView text)
    {
        if (!m_text.mid(m_at).startsWith(text))
            return false;
        m_at += text.size();
        return true;
    }

    std::optional<int> number(int least, int most)
    {
        int value = 0;
        int digits = 0;
        while (digits < most && m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            value = value * 10 + (m_text[m_at].unicode() - u'0');
            ++m_at;
            ++digits;
        }
        if (digits < least)
            return std::nullopt;
        return value;
    }

    // The index (1-based) of the first name of the list at this point.
    template <size_t N>
    int name(const std::array<const char16_t*, N>& names)
    {
        for (size_t i = 0; i < N; ++i) {
            const QStringView candidate(names[i]);
            if (m_text.mid(m_at, candidate.size()).compare(candidate, Qt::CaseInsensitive) == 0) {
                m_at += candidate.size();
                return int(i) + 1;
            }
        }
        return 0;
    }

    bool weekday()
    {
        static constexpr std::array<const char16_t*, 7> days{u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                                              u"Friday", u"Saturday", u"Sunday"};
        return name(days) != 0;
    }

    int monthName()
    {
        static constexpr std::array<const char16_t*, 12> months{
            u"January", u"February", u"March",     u"April",   u"May",      u"June",
            u"July",    u"August",   u"September", u"October", u"November", u"December"};
        return name(months);
    }

    QStringView m_text;
    const QTimeZone& m_zone;
    qsizetype m_at = 0;
};

// Byte-order marks removed and CR LF ends made LF, in place.
void normalizeLineEnds(QString& text)
{
    qsizetype kept = 0;
    QChar* data = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c == QChar(0xFEFF))
            continue;
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            continue;
        data[kept++] = c;
    }
    text.truncate(kept);
}

// UTF-8, else UTF-16; empty when neither.
QString decode(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar(QChar::ReplacementCharacter)) && !isValidUtf8(bytes)) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        text = utf16(bytes);
        if (utf16.hasError() || bytes.size() % 2 != 0)
            return {};
    }
    normalizeLineEnds(text);
    return text;
}

// The kept highlights of one book, found by location. A highlight or a note
// is compared only with kept highlights whose range starts at most at its
// own end, nearest first, and with at most kPassageWindow of them: records
// without a location (all at 0) or with crafted ranges cost no more than that.
class KeptIndex {
public:
    void add(int index, const Clip& clip)
    {
        m_byFrom[clip.from].push_back(index);
        m_widest = std::max(m_widest, clip.to - clip.from);
    }

    void remove(int index, const Clip& clip)
    {
        auto it = m_byFrom.find(clip.from);
        if (it == m_byFrom.end())
            return;
        auto& indices = it->second;
        indices.erase(std::remove(indices.begin(), indices.end(), index), indices.end());
        if (indices.empty())
            m_byFrom.erase(it);
    }

    // Calls `visit` with the kept indices whose range may reach [from, to].
    template <typename Visit>
    void near(qint64 from, qint64 to, Visit visit) const
    {
        int budget = kPassageWindow;
        const qint64 lowest = from - m_widest;
        for (auto it = m_byFrom.upper_bound(to); it != m_byFrom.begin() && budget > 0;) {
            --it;
            if (it->first < lowest)
                break;
            for (auto index = it->second.rbegin(); index != it->second.rend() && budget > 0; ++index, --budget)
                visit(*index);
        }
    }

private:
    std::map<qint64, std::vector<int>> m_byFrom;
    qint64 m_widest = 0;
};


// Whether either text contains the other: only the longer one can.
bool oneHoldsTheOther(const QString& a, const QString& b)
{
    return a.size() >= b.size() ? a.contains(b) : b.contains(a);
}

} // namespace

std::pair<qint64, qint64> kindleLocation(const QString& text)
{
    static const QRegularExpression location(
        QStringLiteral("(?i)(?:location|loc\\.|position|posición|emplacement|posizione|positie|位置)\\s*(?:no\\.\\s*)?"
                       "(\\d+)(?:\\s*-\\s*(\\d+))?"),
        kUnicode);
    if (const QRegularExpressionMatch match = location.match(text); match.hasMatch()) {
        const QList<qint64> numbers = numberRuns(match.capturedView(0));
        if (!numbers.isEmpty())
            return {numbers[0], numbers.size() >= 2 ? numbers[1] : numbers[0]};
    }
    static const QRegularExpression page(QStringLiteral("(?i)(?:page|seite|página|pagina)\\s*(\\d+)"), kUnicode);
    const QRegularExpressionMatch match = page.match(text);
    if (!match.hasMatch())
        return {0, 0};
    const QList<qint64> numbers = numberRuns(match.capturedView(0));
    const qint64 n = numbers.isEmpty() ? 0 : numbers[0];
    // A page number too large to place reads as no page.
    const qint64 place = n > std::numeric_limits<qint64>::max() / 1000 ? 0 : n * 1000;
    return {place, place};
}

std::pair<QString, std::optional<QString>> splitKindleTitle(const QString& line)
{
    const QString text = detail::collapsedText(line);
    const qsizetype open = text.lastIndexOf(QLatin1String(" ("));
    if (text.endsWith(u')') && open >= 0) {
        const QString title = text.left(open);
        QString author = text.mid(open + 2, text.size() - open - 3);
        if (!title.isEmpty() && !author.isEmpty()) {
            const QStringList parts = author.split(QStringLiteral(", "));
            if (parts.size() == 2 && !author.contains(u';'))
                author = parts[1] + u' ' + parts[0];
            else
                author.replace(u';', u',');
            return {title, author};
        }
    }
    return {text, std::nullopt};
}

namespace {

// The system's zone is read once per file: a local time made afresh reads
// the zone's file again for every record.
std::optional<QDateTime> parseKindleDate(const QString& line, const QTimeZone& zone)
{
    // "(?i)added on\s+": the first "added on", in any letter case, followed
    // by white space. No other character folds to these ASCII letters.
    static constexpr char16_t wanted[] = u"added on";
    constexpr qsizetype length = 8;
    const QStringView text(line);
    for (qsizetype at = 0; at + length < text.size(); ++at) {
        qsizetype i = 0;
        while (i < length) {
            char16_t c = text[at + i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = c - u'A' + u'a';
            if (c != wanted[i])
                break;
            ++i;
        }
        if (i < length || !text[at + length].isSpace())
            continue;
        qsizetype rest = at + length;
        while (rest < text.size() && text[rest].isSpace())
            ++rest;
        return DateReader(text.mid(rest).trimmed(), zone).read();
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> parseKindleDate(const QString& line)
{
    return parseKindleDate(line, QTimeZone::systemTimeZone());
}

QList<LibbyBook::Passage> kindlePassages(const QList<Clip>& clips)
{
    QList<Clip> kept;
    KeptIndex index;
    for (const Clip& clip : clips) {
        if (clip.kind != Clip::Kind::highlight)
            continue;
        int first = -1;
        index.near(clip.from, clip.to, [&](int k) {
            const Clip& other = kept[k];
            if (clip.to >= other.from && other.to >= clip.from
                && (first < 0 || k < first) && oneHoldsTheOther(other.text, clip.text))
                first = k;
        });
        if (first >= 0) {
            index.remove(first, kept[first]);
            kept[first] = clip;
            index.add(first, clip);
        } else {
            kept.append(clip);
            index.add(int(kept.size()) - 1, clip);
        }
    }

    QList<LibbyBook::Passage> passages;
    passages.reserve(kept.size());
    for (const Clip& clip : std::as_const(kept))
        passages.append({clip.text, QString(), double(clip.from), std::nullopt, clip.date});

    QList<LibbyBook::Passage> loose;
    for (const Clip& note : clips) {
        if (note.kind != Clip::Kind::note)
            continue;
        int best = -1;
        qint64 bestDistance = 0;
        // Candidates reach the note: k.from <= n.from <= k.to + 1.
        index.near(note.from - 1, note.from, [&](int k) {
            const Clip& other = kept[k];
            // k.to + 1 written the other way round: k.to may be the largest location.
            if (other.from > note.from || note.from - 1 > other.to)
                return;
            const qint64 distance = other.to > note.from ? other.to - note.from : note.from - other.to;
            if (best < 0 || distance < bestDistance || (distance == bestDistance && k < best)) {
                best = k;
                bestDistance = distance;
            }
        });
        if (best >= 0)
            passages[best].note = detail::joinedNote(passages[best].note, note.text);
        else
            loose.append({note.text, QStringLiteral("Your notes"), double(note.from) + 1e9, std::nullopt, note.date});
    }
    return passages + loose;
}

namespace {

// The clippings reader, fed one record at a time.
class ClippingsReader {
public:
    void add(QStringView record)
    {
        // The first two non-empty lines are the title and meta lines; the
        // non-empty lines after them are the text.
        QStringView titleLine;
        QStringView metaLine;
        m_bodyLines.clear();
        int found = 0;
        for (qsizetype at = 0; at <= record.size();) {
            qsizetype stop = record.indexOf(u'\n', at);
            if (stop < 0)
                stop = record.size();
            const QStringView line = trimBlanks(record.mid(at, stop - at));
            at = stop + 1;
            if (line.isEmpty())
                continue;
            if (found == 0)
                titleLine = line;
            else if (found == 1)
                metaLine = line;
            else
                m_bodyLines << line;
            ++found;
        }
        if (found < 2 || !metaLine.startsWith(u'-') || !metaLine.contains(u'|'))
            return;
        // Joined with spaces, as collapsing would.
        QString body = m_bodyLines.size() == 1 ? m_bodyLines.first().toString() : QString();
        for (qsizetype i = 0; m_bodyLines.size() > 1 && i < m_bodyLines.size(); ++i) {
            if (i > 0)
                body += u' ';
            body += m_bodyLines[i];
        }
        body = detail::collapsedText(body);
        if (body.isEmpty())
            return;
        const QString meta = metaLine.toString();
        const std::optional<Clip::Kind> kind = kindOf(lowered(meta, m_lower));
        if (!kind)
            return;

        // A clippings file repeats each book's title line for every record:
        // its book is found once per distinct line.
        const QString titleText = titleLine.toString();
        auto line = m_bookOfLine.constFind(titleText);
        if (line == m_bookOfLine.cend()) {
            auto [title, author] = splitKindleTitle(titleText);
            const QString key = title + QChar(1) + author.value_or(QString());
            auto known = m_bookOf.constFind(key);
            if (known == m_bookOf.cend()) {
                known = m_bookOf.insert(key, m_books.size());
                m_books.append({title, author, {}});
            }
            line = m_bookOfLine.insert(titleText, *known);
        }
        Book& book = m_books[*line];
        Clip clip;
        clip.title = book.title;
        clip.author = book.author;
        clip.kind = *kind;
        std::tie(clip.from, clip.to) = kindleLocation(meta);
        clip.text = std::move(body);
        clip.date = parseKindleDate(meta, m_zone);
        book.clips.append(std::move(clip));
        m_anyClip = true;
    }

    std::optional<QList<LibbyBook>> books() const
    {
        if (!m_anyClip)
            return std::nullopt;
        QList<LibbyBook> result;
        for (const Book& book : m_books) {
            QList<LibbyBook::Passage> passages = kindlePassages(book.clips);
            if (passages.isEmpty())
                continue;
            result.append({book.title, book.author, kindleBookLink(book.title, book.author), std::move(passages),
                           QStringLiteral("Kindle")});
        }
        return result;
    }

private:
    struct Book {
        QString title;
        std::optional<QString> author;
        QList<Clip> clips;
    };
    QList<Book> m_books;
    QHash<QString, qsizetype> m_bookOf;
    QHash<QString, qsizetype> m_bookOfLine;
    QList<QStringView> m_bodyLines;
    QString m_lower;
    const QTimeZone m_zone = QTimeZone::systemTimeZone();
    bool m_anyClip = false;
};

const QByteArray kSeparator = QByteArrayLiteral("==========");

// The clippings of UTF-8 bytes, decoded a record at a time: the whole
// text is never held twice. None when the bytes are not UTF-8.
std::optional<std::optional<QList<LibbyBook>>> utf8ClippingsBooks(const QByteArray& bytes)
{
    ClippingsReader reader;
    QString record;
    // A plain search: the byte array's own builds a table for every call.
    const std::string_view all(bytes.constData(), size_t(bytes.size()));
    qsizetype start = 0;
    while (start <= bytes.size()) {
        const size_t found = all.find(kSeparator.constData(), size_t(start), size_t(kSeparator.size()));
        const qsizetype end = found == std::string_view::npos ? bytes.size() : qsizetype(found);
        const QByteArrayView piece = QByteArrayView(bytes).sliced(start, end - start);
        record = QString::fromUtf8(piece);
        if (record.contains(QChar(QChar::ReplacementCharacter)) && !isValidUtf8(piece))
            return std::nullopt;
        normalizeLineEnds(record);
        reader.add(record);
        start = end + kSeparator.size();
    }
    return reader.books();
}

} // namespace

std::optional<QList<LibbyBook>> kindleClippingsBooks(const QString& text)
{
    ClippingsReader reader;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u"==========", start);
        if (end < 0)
            end = all.size();
        reader.add(all.mid(start, end - start));
        start = end + 10;
    }
    return reader.books();
}

std::optional<QList<LibbyBook>> kindleBooksFromBytes(const QByteArray& bytes)
{
    // One search for the class name; its attribute is checked only where found.
    bool notebook = false;
    for (qsizetype at = bytes.indexOf("noteHeading"); at >= 0 && !notebook; at = bytes.indexOf("noteHeading", at + 1)) {
        const QByteArrayView before = QByteArrayView(bytes).first(at);
        notebook = (before.endsWith("class=\"") && bytes.mid(at + 11, 1) == "\"")
                   || (before.endsWith("class='") && bytes.mid(at + 11, 1) == "'");
    }
    if (!notebook && !bytes.isEmpty()) {
        if (std::optional<std::optional<QList<LibbyBook>>> books = utf8ClippingsBooks(bytes))
            return *books;
    }
    const QString text = decode(bytes);
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(QLatin1String("class=\"noteHeading\"")) || text.contains(QLatin1String("class='noteHeading'"))) {
        if (std::optional<LibbyBook> book = kindleNotebookBooks(text))
            return QList<LibbyBook>{*book};
        return std::nullopt;
    }
    return kindleClippingsBooks(text);
}

std::optional<QList<LibbyBook>> kindleBooks(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kHighlightExportMaxBytes);
    if (!bytes)
        return std::nullopt;
    return kindleBooksFromBytes(*bytes);
}

} // namespace quillmar::KindleImport
