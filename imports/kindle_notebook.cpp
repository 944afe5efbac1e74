/*
 * Turns the HTML of a notebook page into one LibbyBook without building a document tree. Openings
 * lists the class attributes that carry a wanted name, then pairs them with div, span or heading
 * tags. kindleClassTexts uses it to cut out the elements of one class and passes their markup
 * through kindlePlainText. kindleNotebookBooks repeats that for title, authors, section headings,
 * note headings and note texts, merges the last three by page offset, and walks them in order,
 * since a text belongs to the headings before it.
 */
#include "imports/kindle_import.h"

#include "imports/scan_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

// The notebook page a Kindle exports for one book: elements found by their
// classes, their markup turned into plain text.
namespace quillmar::KindleImport {

namespace {

// Makes \d in a pattern match any Unicode decimal digit, in step with QChar::isDigit in
// elementNameEnd.
constexpr auto kNotebookUnicode = QRegularExpression::UseUnicodePropertiesOption;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

// Whether `value` holds `name` with a word boundary on either side.
bool holdsWord(QStringView value, QStringView name)
{
    // Keeps looking after a failed hit, so "noteTexts noteText" still matches at the second word.
    // A hyphen is a boundary: "noteText-x" holds "noteText".
    for (qsizetype at = value.indexOf(name); at >= 0; at = value.indexOf(name, at + 1)) {
        const bool before = at == 0 || !isWordCharacter(value[at - 1]);
        const qsizetype after = at + name.size();
        if (before && (after == value.size() || !isWordCharacter(value[after])))
            return true;
    }
    return false;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Where an element of `name` may open: "<div", "<span" or "<h" and a digit.
qsizetype elementNameEnd(QStringView page, qsizetype at)
{
    // The returned offset is just past the name; what follows the name is not checked. -1 means
    // another tag, a closing tag or a bare "<".
    const QStringView rest = page.mid(at + 1);
    if (rest.startsWith(QLatin1String("div")))
        return at + 4;
    if (rest.startsWith(QLatin1String("span")))
        return at + 5;
    if (rest.size() >= 2 && rest[0] == u'h' && rest[1].isDigit())
        return at + 3;
    return -1;
}

// The opening tags of one class, as the pattern
//   <(div|h\d|span)[^>]*class=["'][^"']*\bNAME\b[^"']*["'][^>]*>
// finds them, without its rescans: a class attribute either carries the
// name or not wherever the tag starts, so each is judged once.
class Openings {
public:
    // Keeps a view of the page, so the page must outlive the object. Attributes are collected in
    // page order, which leaves m_attributes sorted by start for the binary searches in next().
    Openings(QStringView page, QStringView name) : m_page(page)
    {
        auto quote = detail::NextOf(page, isQuote);
        auto closing = detail::nextOfChar(page, u'>');
        for (qsizetype at = page.indexOf(QLatin1String("class=")); at >= 0;
             at = page.indexOf(QLatin1String("class="), at + 1)) {
            const qsizetype open = at + 6;
            if (open >= page.size() || !isQuote(page[open]))
                continue;
            // Either kind of quote ends the value, whichever kind opened it. With no quote left,
            // no later attribute can be complete either, so the scan stops.
            const qsizetype close = quote.from(open + 1);
            if (close < 0)
                break;
            if (!holdsWord(page.mid(open + 1, close - open - 1), name))
                continue;
            const qsizetype end = closing.from(close + 1);
            if (end < 0)
                break;
            // The stored end is one past the tag's ">", where the element's content begins. For
            // <div class="noteText">Hi</div> at offset 0 this stores {5, 22}.
            m_attributes.push_back({at, end + 1});
        }
    }

    // The first opening tag at or after `from`: (start, end), or (-1, -1).
    std::pair<qsizetype, qsizetype> next(qsizetype from)
    {
        for (qsizetype at = m_page.indexOf(u'<', from); at >= 0; at = m_page.indexOf(u'<', at + 1)) {
            const qsizetype nameEnd = elementNameEnd(m_page, at);
            if (nameEnd < 0)
                continue;
            // The attribute must start before the tag's first ">"; of
            // several, the pattern's greedy run takes the last that fits.
            const qsizetype limit = m_closing.from(nameEnd);
            if (limit < 0)
                return {-1, -1};
            // first is the earliest attribute at or past the tag name, last the earliest at or
            // past limit; the candidates lie between them. An empty range means this tag lacks the
            // class.
            auto first = std::lower_bound(m_attributes.begin(), m_attributes.end(), nameEnd,
                                          [](const Attribute& a, qsizetype p) { return a.start < p; });
            auto last = std::lower_bound(first, m_attributes.end(), limit,
                                         [](const Attribute& a, qsizetype p) { return a.start < p; });
            if (first != last)
                return {at, std::prev(last)->end};
            // With no attribute left beyond this tag name, later tags cannot match, so the rest of
            // the page need not be walked.
            if (m_attributes.empty() || m_attributes.back().start < nameEnd)
                return {-1, -1};
        }
        return {-1, -1};
    }

private:
    struct Attribute {
        qsizetype start;
        qsizetype end;
    };
    // Must stay declared before m_closing, whose initializer reads it.
    QStringView m_page;
    std::vector<Attribute> m_attributes;
    detail::NextOf<bool (*)(QChar)> m_closing{m_page, [](QChar c) { return c == u'>'; }};
};


} // namespace

QString kindlePlainText(const QString& markup)
{
    // "<[^>]+>" becomes one space.
    QString text;
    text.reserve(markup.size());
    auto closing = detail::nextOfChar(markup, u'>');
    qsizetype copied = 0;
    for (qsizetype at = markup.indexOf(u'<'); at >= 0; at = markup.indexOf(u'<', at + 1)) {
        const qsizetype end = closing.from(at + 1);
        if (end < 0)
            break;
        // "<>" has nothing between its brackets, so it stays in the text as it is.
        if (end == at + 1)
            continue;
        text += QStringView(markup).mid(copied, at - copied);
        text += u' ';
        // Text before copied is already in the output. Moving at to the ">" as well skips any "<"
        // inside the tag.
        copied = end + 1;
        at = end;
    }
    text += QStringView(markup).mid(copied);
    static const std::pair<const char*, const char16_t*> entities[] = {
        {"&amp;", u"&"},        {"&lt;", u"<"},         {"&gt;", u">"},         {"&quot;", u"\""},
        {"&#39;", u"'"},        {"&apos;", u"'"},       {"&nbsp;", u" "},       {"&#8217;", u"\u2019"},
        {"&#8216;", u"\u2018"}, {"&#8220;", u"\u201C"}, {"&#8221;", u"\u201D"}, {"&#8212;", u"\u2014"},
        {"&#8211;", u"\u2013"}};
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" survives as the visible text
    // "<b>" instead of being removed as markup.
    for (const auto& [entity, character] : entities)
        text.replace(QLatin1String(entity), QString::fromUtf16(character));
    return detail::collapsedText(text);
}

QList<ClassText> kindleClassTexts(const QString& className, const QString& page)
{
    QList<ClassText> found;
    Openings openings(page, className);
    // </span> does not end an element: its text runs on to the next closing div or heading tag,
    // nested or not.
    static const QRegularExpression closing(QStringLiteral("</(div|h\\d)>"), kNotebookUnicode);
    qsizetype from = 0;
    while (true) {
        const auto [start, end] = openings.next(from);
        if (start < 0)
            break;
        const QRegularExpressionMatch close = closing.match(page, end);
        // An element left unclosed takes the rest of the page and is the last one found.
        const qsizetype stop = close.hasMatch() ? close.capturedStart() : page.size();
        found.append({start, stop, kindlePlainText(page.mid(end, stop - end))});
        if (!close.hasMatch())
            break;
        // Resuming at the closing tag means openings inside the text just taken are not reported
        // separately.
        from = stop;
    }
    return found;
}

std::optional<LibbyBook> kindleNotebookBooks(const QString& text)
{
    const QList<ClassText> titles = kindleClassTexts(QStringLiteral("bookTitle"), text);
    // The default applies when the page has no title element; one that is present but empty gives
    // an empty title.
    const QString title = titles.isEmpty() ? QStringLiteral("A Kindle book") : titles.first().text;
    const QList<ClassText> authors = kindleClassTexts(QStringLiteral("authors"), text);
    std::optional<QString> author;
    if (!authors.isEmpty() && !authors.first().text.isEmpty())
        author = authors.first().text;

    enum class Bit { section, heading, text };
    struct Piece {
        Bit bit;
        ClassText element;
    };
    QList<Piece> pieces;
    for (const auto& [className, bit] : {std::pair{u"sectionHeading", Bit::section},
                                         std::pair{u"noteHeading", Bit::heading}, std::pair{u"noteText", Bit::text}}) {
        for (const ClassText& element : kindleClassTexts(QString::fromUtf16(className), text))
            pieces.append({bit, element});
    }
    // The sort is stable so that a tag carrying several of these classes, and so one start offset,
    // keeps the order section, heading, text.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.element.start < b.element.start; });

    QString chapter;
    QString heading;
    QList<LibbyBook::Passage> passages;
    int ordinal = 0;
    for (const Piece& piece : std::as_const(pieces)) {
        switch (piece.bit) {
        case Bit::section:
            chapter = piece.element.text;
            break;
        case Bit::heading:
            heading = piece.element.text;
            break;
        case Bit::text: {
            // Leaves before heading is cleared, so the heading still applies to the next text that
            // has content.
            if (piece.element.text.isEmpty())
                break;
            // A note joins the passage before it if both are in the same chapter. Otherwise, as
            // with a note that opens a chapter, it becomes a passage of its own.
            if (heading.toLower().startsWith(QLatin1String("note")) && !passages.isEmpty()
                && passages.last().chapter == chapter) {
                passages.last().note = detail::joinedNote(passages.last().note, piece.element.text);
            } else {
                ++ordinal;
                const qint64 from = kindleLocation(heading).first;
                // Without a positive location the running count stands in, so the third passage
                // gets 3.0. Joined notes do not advance the count.
                passages.append({piece.element.text, chapter, from > 0 ? double(from) : double(ordinal), std::nullopt,
                                 std::nullopt});
            }
            // A heading serves one text; a following text without its own heading must not inherit
            // its location or be taken for a note.
            heading.clear();
            break;
        }
        }
    }
    if (passages.isEmpty())
        return std::nullopt;
    return LibbyBook{title, author, kindleBookLink(title, author), passages, QStringLiteral("Kindle")};
}

} // namespace quillmar::KindleImport
