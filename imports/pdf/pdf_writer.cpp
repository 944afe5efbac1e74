#include "imports/pdf/pdf_writer.h"

#include "imports/pdf/pdf_running.h"
#include "imports/pdf/word_list.h"

#include "platform/text.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace quillmar::PDFImport {
namespace {

QRegularExpression writerPattern(const char* text, bool ignoreCase = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

char32_t firstCodePoint(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text.at(0).isHighSurrogate() && text.size() > 1)
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

bool lastIsOneOf(const QString& text, QStringView marks)
{
    const std::optional<QString> last = lastCharacter(text);
    return last && last->size() == 1 && marks.contains(last->at(0));
}

bool isLeader(QChar c)
{
    return c == QLatin1Char('.') || c == QChar(0x00B7) || c == QChar(0x2026);
}

// A note's mark after a sentence's end ("harbour.¹", "chapel.ⁱⁱ") does not
// hide the end.
QString withoutNoteMark(const QString& text)
{
    static const QString marks = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹\u2071\u1D5B\u02E3");
    qsizetype end = text.size();
    while (end > 0 && marks.contains(text.at(end - 1)))
        --end;
    return text.left(end);
}

// The page number at the end: its start, or -1 when the text does not end
// in a run of 1 to 4 digits.
qsizetype pageNumberStart(QStringView text)
{
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1).isDigit())
        --i;
    const qsizetype digits = text.size() - i;
    return digits >= 1 && digits <= 4 ? i : -1;
}

// What tells a word hyphenated at a line's end from a compound broken
// there: the compounds the document sets whole somewhere, lower-cased
// ("good-morrow"), the language's words, and the words the document sets,
// gathered only once the language does not know a word.
struct KnownWords {
    QSet<QString> compounds;
    const WordList* language = nullptr;
    const Pages* pages = nullptr;
    std::optional<QSet<QString>> words;

    bool documentSets(const QString& word)
    {
        if (!words) {
            words.emplace();
            for (const QList<Line>& page : *pages)
                for (const Line& line : page)
                    addWords(line.text);
        }
        return words->contains(word.toLower());
    }

private:
    void addWords(QStringView text)
    {
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool letter = i < text.size() && text[i].isLetterOrNumber();
            if (letter && start < 0)
                start = i;
            if (!letter && start >= 0) {
                words->insert(text.sliced(start, i - start).toString().toLower());
                start = -1;
            }
        }
    }
};

// The word before a line broken at a hyphen, with the hyphen, and the word
// after it: letters, digits and inner hyphens each.
std::optional<std::pair<QString, QString>> brokenWord(const QString& open, const QString& text)
{
    static const QRegularExpression before = writerPattern("[\\p{L}\\p{N}][\\p{L}\\p{N}-]*-$");
    static const QRegularExpression after = writerPattern("^[\\p{L}\\p{N}][\\p{L}\\p{N}-]*");
    const QRegularExpressionMatch head = before.match(open);
    const QRegularExpressionMatch tail = after.match(text);
    if (!head.hasMatch() || !tail.hasMatch())
        return std::nullopt;
    QString second = tail.captured();
    while (second.endsWith(QLatin1Char('-')))
        second.chop(1);
    return std::pair(head.captured(), second);
}

// The compounds set whole on the pages' lines.
KnownWords knownWords(const Pages& pages, const WordList* language)
{
    static const QRegularExpression compound = writerPattern("[\\p{L}\\p{N}]+(-[\\p{L}\\p{N}]+)+");
    KnownWords known;
    known.language = language;
    known.pages = &pages;
    for (const QList<Line>& page : pages)
        for (const Line& line : page)
            if (line.text.contains(QLatin1Char('-')))
                for (const QRegularExpressionMatch& match : compound.globalMatch(line.text))
                    known.compounds.insert(match.captured().toLower());
    return known;
}

// Whether a hyphen at a line's end belongs to a compound, as only evidence
// tells: the document sets the compound whole elsewhere ("good-morrow"), or,
// where the document's language is known, both parts are words of it and,
// joined, no word of it or of the document ("mill-wheels"). Any other word
// was broken by the typesetter ("eco-nomic", "Was-serbauwarnung").
bool keepsHyphen(const QString& open, const QString& text, KnownWords& known)
{
    const std::optional<std::pair<QString, QString>> broken = brokenWord(open, text);
    if (!broken)
        return false;
    const auto& [first, second] = *broken;
    if (known.compounds.contains((first + second).toLower()))
        return true;
    if (!known.language || !QChar::isLower(firstCodePoint(text)))
        return false;
    // The parts on either side of the break, without those of a compound
    // they belong to ("well-to-" and "do").
    const QString before = first.chopped(1).section(QLatin1Char('-'), -1);
    const QString after = second.section(QLatin1Char('-'), 0, 0);
    if (before.isEmpty() || after.isEmpty() || !known.language->knows(before) || !known.language->knows(after))
        return false;
    const QString joined = before + after;
    return !known.language->knows(joined) && !known.documentSets(joined);
}

// Whether a line broken at a hyphen goes on with a word the hyphen joins
// as it stands: a capital ("Hafen-Behörde") or a number ("pp. 7-19").
bool hyphenJoinsAsSet(const QString& open, const QString& text)
{
    if (open.size() < 2 || !open.at(open.size() - 2).isLetterOrNumber())
        return false;
    const char32_t next = firstCodePoint(text);
    return QChar::isUpper(next) || QChar::isTitleCase(next) || QChar::isDigit(next);
}

// Joins a line to an open paragraph or quotation, mending a word hyphenated
// across the line break; a compound's own hyphen stays, and so does that of
// a compound the known words tell.
void join(QString& open, const QString& text, bool ownHyphen = false, KnownWords* known = nullptr)
{
    if (open.isEmpty()) {
        open = text;
    } else if (open.endsWith(QLatin1Char('-'))
               && (ownHyphen || hyphenJoinsAsSet(open, text) || (known && keepsHyphen(open, text, *known)))) {
        open += text;
    } else if (open.endsWith(QLatin1Char('-')) && QChar::isLower(firstCodePoint(text))) {
        open.chop(1);
        open += text;
    } else if ((open.endsWith(QChar(0x2014)) || open.endsWith(QChar(0x2013))) && open.size() > 1
               && !open.at(open.size() - 2).isSpace()) {
        // A dash set close to the word before it is set close to the next
        // one too: the line broke after it.
        open += text;
    } else {
        open += QLatin1Char(' ') + text;
    }
}

// The share of its column's measure a short line fills at most.
constexpr double kShortLine = 0.72;

// The foot of the text on its pages: their lowest line's, where two pages
// reach it (a stray line lower down aside). The last page, which ends
// where its text does, is not asked; none for fewer than three pages.
std::optional<double> textFoot(const Pages& pages)
{
    QList<double> lowest;
    for (qsizetype p = 0; p + 1 < pages.size(); ++p) {
        std::optional<double> low;
        for (const Line& line : pages[p]) {
            if (line.box && !line.text.isEmpty())
                low = std::min(low.value_or(line.box->y()), line.box->y());
        }
        if (low)
            lowest.append(*low);
    }
    std::sort(lowest.begin(), lowest.end());
    if (lowest.size() < 2 || lowest[1] - lowest[0] > 1)
        return std::nullopt;
    return lowest[0];
}

class Writer {
public:
    explicit Writer(const WriterInputs& inputs, KnownWords known, std::optional<double> foot)
        : m_inputs(inputs), m_threshold(inputs.bodySize * 1.15), m_known(std::move(known)), m_textFoot(foot)
    {
    }

    void startPage(const QList<Line>& page);
    void add(const Line& line);
    void place(const Line& line);
    QStringList finish()
    {
        flushTable();
        writeBoxGoingOn();
        flushParagraph();
        flushHeading();
        flushQuote();
        writeNotes();
        return std::move(m_blocks);
    }

private:
    bool attribution(const Line& line);
    void placeAside();
    bool resumeBox(const Line& line);
    void writeBoxGoingOn();
    void keepBoxGoingOn(int page);
    void addNote(const Line& line);
    void writeNotes();
    void flushParagraph();
    void flushHeading();
    void flushQuote();
    void addRow(const Line& line);
    void flushTable();

    const WriterInputs& m_inputs;
    const double m_threshold;
    QStringList m_blocks;
    KnownWords m_known;
    QString m_paragraph;
    // Figures floated past the paragraph they interrupt, written after it.
    QStringList m_heldFigures;
    QString m_heading;
    double m_headingSize = 0;
    QString m_quotation;
    int m_attributionLines = 0;
    bool m_attributionContinues = false;
    QString m_lastHeading;
    bool m_contents = false;
    int m_contentsPage = -1;
    // Footnotes met inside a paragraph, written once it ends.
    QStringList m_notes;
    int m_lastPage = -1;
    bool m_lastShort = false;
    // The room the last line left in its column, on a page set flush left
    // that fills its lines by width.
    std::optional<double> m_lastRoom;
    // The last note written: where a note's lines on the next page go.
    qsizetype m_lastNote = -1;
    // The boxes of the page's lines so far, and its last line.
    QList<QRectF> m_pageLines;
    double m_paragraphSize = 0; // the type of the open paragraph's last line
    std::optional<Line> m_lastLine;

    QList<QRectF> m_pageBoxes; // the boxes of all the page's lines
    QList<std::pair<QRectF, double>> m_pageSizedBoxes; // and with their type's size
    QList<QRectF> m_pageAsideBoxes; // the boxes of the lines of its side boxes
    // The page's foot from this line on holds only small type (and breaks).
    qsizetype m_footFrom = 0;
    qsizetype m_index = 0;
    // Small type at a page's foot met inside a paragraph (a note no mark
    // calls): written after the paragraph, which runs on past it.
    QList<Line> m_aside;
    std::optional<QRectF> m_headingLine; // the open heading's last line
    int m_headingPage = -1;              // and the page of its first
    int m_titlePage = -1;                // where a heading repeated the title

    // The open block is a box's, placed where it stands.
    bool m_inBox = false;
    // A box's paragraph broken off at a page's foot, and that page.
    std::optional<std::pair<QString, int>> m_boxGoesOn;

    // The rows of the open table, its cells each; a page turn does not end it.
    QList<QStringList> m_table;

    // The open paragraph is a list's item whose first line starts here.
    std::optional<double> m_itemLeft;

    bool m_fillsByWidth = false; // the page's, see fillsByWidth

    std::optional<double> m_textFoot; // see textFoot
    std::optional<double> m_lastPageLowest; // the page before's lowest line

    bool endedBeforeItsColumnsEdge(const Line& next, bool acrossPages) const;
    bool endedAboveThePageFoot() const;
    double roomAfter(const QRectF& box, double size, int* sharing = nullptr) const;
    bool shortInItsColumn(const Line& line) const;
    bool fillsByWidth(const QList<Line>& page) const;
    bool standsApart(const Line& next) const;
    std::optional<double> widthIfCentred(const QRectF& line) const;
};

void Writer::startPage(const QList<Line>& page)
{
    if (std::none_of(page.cbegin(), page.cend(), [](const Line& line) { return line.aside; }))
        writeBoxGoingOn();
    m_index = 0;
    m_footFrom = page.size();
    while (m_footFrom > 0) {
        const Line& line = page[m_footFrom - 1];
        if (!line.text.isEmpty() && (line.footnote || line.size <= 0 || line.size > m_inputs.bodySize - 1))
            break;
        --m_footFrom;
    }
    if (std::all_of(page.cbegin() + m_footFrom, page.cend(), [](const Line& line) { return line.text.isEmpty(); }))
        m_footFrom = page.size();
    m_lastPageLowest.reset();
    for (const QRectF& box : std::as_const(m_pageBoxes))
        m_lastPageLowest = std::min(m_lastPageLowest.value_or(box.y()), box.y());
    m_pageBoxes.clear();
    m_pageSizedBoxes.clear();
    m_pageAsideBoxes.clear();
    for (const Line& line : page) {
        if (line.box) {
            m_pageBoxes.append(*line.box);
            m_pageSizedBoxes.append({*line.box, line.size});
            if (line.aside)
                m_pageAsideBoxes.append(*line.box);
        }
    }
    m_fillsByWidth = fillsByWidth(page);
}

// How wide a word of the line is, guessed from its characters' share of the
// line's width, with the blank before it.
double guessedWordWidth(const Line& line, const QString& word)
{
    const qsizetype count = characterCount(line.text);
    return count == 0 || !line.box ? 0 : line.box->width() / double(count) * double(characterCount(word) + 1);
}

// The lines of a heading in large type that wrapped fill the first line;
// where the next line's first word would have fitted after the last, the
// two are lines of their own (a paper's authors, then their affiliation).
// The room is that of the widest line of the page across the line's middle,
// or all the page's width for a line centred on it.
bool Writer::standsApart(const Line& next) const
{
    if (!m_headingLine || !next.box)
        return false;
    // A title broken by hand goes on: a line that begins in lower case, or
    // the lines that read as the document's title.
    if (QChar::isLower(firstCodePoint(next.text))
        || (m_inputs.title && m_inputs.title->startsWith(m_heading + QLatin1Char(' ') + next.text)))
        return false;
    const double middle = m_headingLine->center().x();
    double widest = m_headingLine->width();
    for (const QRectF& box : m_pageBoxes) {
        if (box.left() <= middle && box.right() >= middle)
            widest = std::max(widest, box.width());
    }
    // A line centred on the page's text has all its width.
    if (const std::optional<double> width = widthIfCentred(*m_headingLine))
        widest = std::max(widest, *width);
    const double room = widest - m_headingLine->width();
    return room > guessedWordWidth(next, next.text.section(QLatin1Char(' '), 0, 0)) + widest / 8;
}

// The width of the page's text, where the line's middle stands at its middle.
std::optional<double> Writer::widthIfCentred(const QRectF& line) const
{
    const double middle = line.center().x();
    double left = middle, right = middle;
    for (const QRectF& box : m_pageBoxes) {
        left = std::min(left, box.left());
        right = std::max(right, box.right());
    }
    if (std::abs(middle - (left + right) / 2) < (right - left) / 40)
        return right - left;
    return std::nullopt;
}

// The room a line of the page leaves in its column: up to the furthest right
// edge of the page's lines set from its left edge in its type, or to the
// text beside it (a box the lines run around).
double Writer::roomAfter(const QRectF& box, double size, int* sharing) const
{
    double edge = box.right();
    for (const auto& [other, otherSize] : m_pageSizedBoxes) {
        if (std::abs(other.left() - box.left()) <= box.height() && std::abs(otherSize - size) <= 0.5) {
            edge = std::max(edge, other.right());
            if (sharing)
                ++*sharing;
        }
    }
    double beside = std::numeric_limits<double>::max();
    for (const auto& [other, otherSize] : m_pageSizedBoxes) {
        if (other.left() > box.right() && other.top() < box.bottom() && other.bottom() > box.top())
            beside = std::min(beside, other.left());
    }
    // The text runs short of a box beside it down to the line below the
    // box's last.
    for (const QRectF& other : m_pageAsideBoxes) {
        if (other.left() > box.right() && other.top() < box.bottom() + box.height() && other.bottom() > box.top())
            beside = std::min(beside, other.left());
    }
    // Beside other text, the column's edge is where its lines stop short of
    // that text, a gutter's width before it.
    if (beside < edge) {
        edge = box.right();
        for (const auto& [other, otherSize] : m_pageSizedBoxes) {
            if (std::abs(other.left() - box.left()) <= box.height() && std::abs(otherSize - size) <= 0.5
                && other.right() < beside)
                edge = std::max(edge, other.right());
        }
    }
    return edge - box.right();
}

// Whether a line fills less of its column than a full line does. Only a
// justified column shows its measure: there all lines but a paragraph's
// last reach its edge; a ragged one, or one of a few lines, says nothing.
bool Writer::shortInItsColumn(const Line& line) const
{
    if (!line.box || line.flushLeft)
        return true;
    int sharing = 0;
    const double room = roomAfter(*line.box, line.size, &sharing);
    return sharing < 4 || line.box->width() < kShortLine * (room + line.box->width());
}

// A page set flush left by a typesetter that fills its lines by width: the
// lines that end no sentence, which go on, leave less room than the next
// line's first word. (Some fill them by their count of characters.)
bool Writer::fillsByWidth(const QList<Line>& page) const
{
    int lines = 0;
    int filled = 0;
    for (qsizetype i = 0; i + 1 < page.size(); ++i) {
        const Line& line = page[i];
        const Line& next = page[i + 1];
        if (!line.box || !next.box || !line.flushLeft || line.footnote || next.footnote
            || std::abs(line.box->left() - next.box->left()) > line.box->height() || std::abs(line.size - next.size) > 0.5
            || line.text.endsWith(u'-') || lastIsOneOf(withoutNoteMark(line.text), u".!?:\u201D\"\u2019)"))
            continue;
        ++lines;
        if (roomAfter(*line.box, line.size)
            <= guessedWordWidth(next, next.text.section(QLatin1Char(' '), 0, 0)) + guessedWordWidth(next, QString()))
            ++filled;
    }
    return lines >= 3 && 10 * filled >= 9 * lines;
}

// A line with room left in its column for the next line's first word ended
// its paragraph: had the paragraph gone on, that word would have been set
// on it. Across pages, where the room is measured by the lines above alone,
// the line must end a sentence and the room be wider than the word by an
// eighth of the column (the word's width is a guess from the next line's
// characters, and some typesetters fill lines by their count); on a page
// filled by width, any line short by the word and three characters did (the
// guess and the widest line's overhang).
bool Writer::endedBeforeItsColumnsEdge(const Line& next, bool acrossPages) const
{
    if (!m_lastLine || !next.box || m_paragraph.isEmpty())
        return false;
    const QString& text = m_lastLine->text;
    const QRectF& box = *m_lastLine->box;
    const double word = guessedWordWidth(next, next.text.section(QLatin1Char(' '), 0, 0));
    // After a sentence's end, where the next line's first word is measured
    // (from its start to the next word's: the word and a space), room for
    // them is enough, half a point given for rounding; inside a sentence the
    // word may be bound to the next by a space that does not break.
    const bool sentenceEnd = lastIsOneOf(withoutNoteMark(text), u".!?\u201D\"\u2019)");
    const auto leftRoomFor = [&](double room) {
        return !text.endsWith(u'-')
            && (next.lead > 0 && sentenceEnd ? room + 0.5 >= next.lead
                                             : room > word + 3 * guessedWordWidth(next, QString()));
    };
    if (!acrossPages)
        return leftRoomFor(roomAfter(box, m_lastLine->size));
    // A page filled by width, flush left, ends its paragraphs so anywhere.
    if (m_lastRoom && next.flushLeft && leftRoomFor(*m_lastRoom))
        return true;
    if (!sentenceEnd)
        return false;
    double edge = box.right();
    for (const QRectF& other : m_pageLines) {
        if (std::abs(other.left() - box.left()) <= box.height())
            edge = std::max(edge, other.right());
    }
    return edge - box.right() > word + (edge - box.left()) / 8;
}

// A paragraph whose sentence ended its page's text with room below for
// another of its lines ended there: had it gone on, that line would have
// been set on the page. The room is one step of its lines down to the
// foot the text reaches on other pages, with nothing set below it.
bool Writer::endedAboveThePageFoot() const
{
    if (!m_lastLine || !m_lastLine->box || m_paragraph.isEmpty() || !m_textFoot || !m_lastPageLowest
        || m_pageLines.size() < 2)
        return false;
    const QRectF& last = *m_lastLine->box;
    if (last.y() > *m_lastPageLowest + 0.5 || !lastIsOneOf(withoutNoteMark(m_lastLine->text), u".!?\u201D\"\u2019)"))
        return false;
    const QRectF& above = m_pageLines[m_pageLines.size() - 2];
    const double step = above.y() - last.y();
    if (step < 0.5 * last.height() || step > 2 * last.height() || std::abs(above.left() - last.left()) > last.height())
        return false;
    return last.y() - step >= *m_textFoot - 1;
}

void Writer::add(const Line& line)
{
    const bool foot = m_index++ >= m_footFrom;
    if (!line.cells.isEmpty()) {
        addRow(line);
        return;
    }
    if (!m_table.isEmpty() && (!line.text.isEmpty() || line.figure))
        flushTable();
    // A box's lines met inside a paragraph wait for its end; met between
    // paragraphs, they are blocks of their own, ended where the text goes on.
    if (line.aside) {
        if (!m_inBox && !m_paragraph.isEmpty()) {
            m_aside.append(line);
            return;
        }
        m_inBox = m_inBox || !line.text.isEmpty();
        if (!resumeBox(line))
            place(line);
        return;
    }
    if (line.repeated) {
        if (!m_paragraph.isEmpty()) {
            m_aside.append(line);
            return;
        }
        place(line);
        flushParagraph();
        return;
    }
    if (m_inBox && !line.text.isEmpty()) {
        m_inBox = false;
        if (line.page > m_lastPage)
            keepBoxGoingOn(m_lastPage);
        flushParagraph();
        flushHeading();
    }
    if (foot && !line.footnote
        && (line.text.isEmpty() ? !m_paragraph.isEmpty() || !m_aside.isEmpty()
                                : !m_paragraph.isEmpty() && line.size > 0 && m_paragraphSize - line.size >= 1)) {
        m_aside.append(line);
        return;
    }
    place(line);
}

// The lines held aside go where the paragraph they interrupted ended, in
// blocks of their own; what the writer knew of the page it is on stays.
// The first line of a box on the page after one whose box broke off
// mid-sentence goes on with it.
bool Writer::resumeBox(const Line& line)
{
    if (!m_boxGoesOn || !line.aside || line.text.isEmpty() || line.page != m_boxGoesOn->second + 1)
        return false;
    flushParagraph();
    m_paragraph = std::exchange(m_boxGoesOn, std::nullopt)->first;
    join(m_paragraph, escapePDFMarkdown(line.text), line.flushLeft, &m_known);
    m_paragraphSize = line.size;
    m_lastPage = line.page;
    m_lastShort = false;
    m_lastRoom.reset();
    m_lastLine = line.box ? std::optional(line) : std::nullopt;
    if (line.box)
        m_pageLines.append(*line.box);
    return true;
}

// A box's paragraph that breaks off mid-sentence at the page's foot goes
// on in the box on the next page.
void Writer::keepBoxGoingOn(int page)
{
    if (!m_paragraph.isEmpty() && !lastIsOneOf(withoutNoteMark(m_paragraph), u".!?:\u201D\"\u2019)"))
        m_boxGoesOn = std::pair(std::exchange(m_paragraph, QString()), page);
}

// A box's paragraph that went on to no box is written where it broke off.
void Writer::writeBoxGoingOn()
{
    if (m_boxGoesOn)
        m_blocks.append(std::exchange(m_boxGoesOn, std::nullopt)->first);
}

void Writer::placeAside()
{
    const QList<Line> aside = std::exchange(m_aside, {});
    const int lastPage = m_lastPage;
    const bool lastShort = m_lastShort;
    const std::optional<double> lastRoom = m_lastRoom;
    const QList<QRectF> pageLines = m_pageLines;
    const double paragraphSize = m_paragraphSize;
    const std::optional<Line> lastLine = m_lastLine;
    for (const Line& line : aside) {
        if (!resumeBox(line))
            place(line);
        if (line.repeated)
            flushParagraph();
    }
    if (!aside.isEmpty() && aside.last().aside && !aside.last().text.isEmpty())
        keepBoxGoingOn(aside.last().page);
    flushParagraph();
    flushHeading();
    m_lastPage = lastPage;
    m_lastShort = lastShort;
    m_lastRoom = lastRoom;
    m_pageLines = pageLines;
    m_paragraphSize = paragraphSize;
    m_lastLine = lastLine;
}

void Writer::place(const Line& line)
{
    const QString& text = line.text;
    // Where the line before stood: none (not a number) for a first line.
    const double previousLeft = m_lastLine ? m_lastLine->box->left() : std::numeric_limits<double>::quiet_NaN();
    if (line.footnote) {
        addNote(line);
        return;
    }
    // Notes met between two paragraphs go where they were.
    if (!m_notes.isEmpty() && m_paragraph.isEmpty() && !text.isEmpty())
        writeNotes();
    // A page whose text ends in a short line (a title page's date, a
    // chapter's last words) ends its paragraph there.
    if (!text.isEmpty()) {
        // Where the next column begins (higher up the page, right of the
        // last line), a sentence's end with room left on its line for the
        // next line's first word ended the paragraph.
        const bool nextColumn = line.page == m_lastPage && line.box && m_lastLine && m_lastLine->box
            && line.box->top() > m_lastLine->box->bottom() && line.box->left() > m_lastLine->box->right();
        if (nextColumn && lastIsOneOf(withoutNoteMark(m_lastLine->text), u".!?\u201D\"\u2019)")
            && endedBeforeItsColumnsEdge(line, false))
            flushParagraph();
        if (line.page != m_lastPage ? m_lastShort || endedBeforeItsColumnsEdge(line, true) || endedAboveThePageFoot()
                                    : m_fillsByWidth && line.flushLeft && m_lastLine && m_lastLine->flushLeft
                                        && endedBeforeItsColumnsEdge(line, false))
            flushParagraph();
        // A line set out left of a list's item begins what follows the list.
        if (m_itemLeft && line.box && line.box->left() < *m_itemLeft - 2)
            flushParagraph();
        if (line.page != m_lastPage)
            m_pageLines.clear();
        m_lastPage = line.page;
        m_lastShort = double(characterCount(text)) < 0.5 * m_inputs.fullLineLength && !text.endsWith(u'-');
        if (line.box) {
            m_pageLines.append(*line.box);
            m_lastLine = line;
            m_lastRoom = m_fillsByWidth && line.flushLeft ? std::optional(roomAfter(*line.box, line.size)) : std::nullopt;
        } else {
            m_lastLine.reset();
            m_lastRoom.reset();
        }
    }
    if (line.figure) {
        QStringList figure{QStringLiteral("![Page %1](quillmar-figure-%2)").arg(*line.figure + 1).arg(*line.figure)};
        if (line.caption)
            figure.append(QLatin1Char('*') + escapePDFMarkdown(*line.caption) + QLatin1Char('*'));
        // A figure floated to the top of the page a paragraph runs on to,
        // before any text of that page, is written after the paragraph,
        // which runs on past it.
        if (!m_paragraph.isEmpty() && line.page != m_lastPage && !m_lastShort) {
            m_heldFigures += figure;
            return;
        }
        flushParagraph();
        flushHeading();
        m_blocks += figure;
    }
    // The space under a figure held so is the figure's.
    if (text.isEmpty() && !m_heldFigures.isEmpty() && line.page != m_lastPage)
        return;
    if (!m_quotation.isEmpty()) {
        if (text.isEmpty())
            return;
        join(m_quotation, text);
        if (text.contains(QChar(0x201D)) || characterCount(m_quotation) >= 901)
            flushQuote();
        return;
    }
    if (text.isEmpty()) {
        flushParagraph();
        flushHeading();
        return;
    }
    if (isOrnament(text)) {
        flushParagraph();
        flushHeading();
        m_attributionLines = 0;
        m_blocks.append(QStringLiteral("* * *"));
        return;
    }
    if (m_attributionLines > 0 && attribution(line))
        return;
    if (!m_heading.isEmpty() && isContentsHeading(m_heading))
        flushHeading();
    if (m_contents) {
        if (m_contentsPage < 0)
            m_contentsPage = line.page;
        if (endsInPageNumber(text) || line.page == m_contentsPage) {
            const QString entry = withoutPageNumber(text);
            if (std::any_of(entry.cbegin(), entry.cend(), [](QChar c) { return c.isLetter(); }))
                m_blocks.append(kContentsEntryMark + entry);
            return;
        }
        m_contents = false;
    }
    const qsizetype length = characterCount(text);
    if (m_inputs.bodySize > 0 && line.size >= m_threshold && length <= 139) {
        if (text.startsWith(QChar(0x201C)) && !text.contains(QChar(0x201D))) {
            flushParagraph();
            flushHeading();
            m_quotation = text;
            return;
        }
        flushParagraph();
        if (!m_heading.isEmpty() && (std::abs(line.size - m_headingSize) > 0.6 || standsApart(line)))
            flushHeading();
        // Under the title on its page, lines centred in large type but not
        // bold (the author, a date, a subtitle) are no headings.
        if (m_heading.isEmpty() && m_titlePage == line.page && !line.bold && line.box
            && widthIfCentred(*line.box)) {
            m_blocks.append(escapePDFMarkdown(text));
            return;
        }
        if (m_heading.isEmpty())
            m_headingPage = line.page;
        m_heading = m_heading.isEmpty() ? text : m_heading + QLatin1Char(' ') + text;
        m_headingSize = line.size;
        m_headingLine = line.box;
        return;
    }
    flushHeading();
    static const QRegularExpression numbered = writerPattern("^\\d{1,2}(\\.\\d{1,2}){1,3}\\s+\\p{Lu}[^.!?]{2,70}$");
    if ((line.bold || numbered.match(text).hasMatch()) && length <= 89 && !lastIsOneOf(text, u".,;")) {
        flushParagraph();
        m_blocks.append(QStringLiteral("### ") + escapeHeading(text));
        return;
    }
    static const QRegularExpression bullet = writerPattern("^[•▪◦·‣●○■□◆◇▸►➢✓✔–-]\\s+");
    static const QRegularExpression number = writerPattern("^\\d{1,2}[.)]\\s+\\S");
    // A dash the line happens to begin with inside a paragraph is the
    // sentence's own; it begins an item only between items or paragraphs.
    const auto dashInText = [&] {
        const QChar first = text.front();
        return (first == QChar(0x2013) || first == QChar(0x2014)) && !m_paragraph.isEmpty()
            && !m_paragraph.startsWith(QLatin1String("- "));
    };
    if (const QRegularExpressionMatch match = bullet.match(text); match.hasMatch() && !dashInText()) {
        flushParagraph();
        m_paragraph = QStringLiteral("- ") + escapePDFMarkdown(text.mid(match.capturedEnd()));
        m_itemLeft = line.box ? std::optional(line.box->left()) : std::optional<double>(0);
        return;
    }
    // A number before an item's words begins an item between paragraphs or
    // items, or where the line stands out of the paragraph's edge; inside a
    // paragraph it is the sentence's own.
    if (number.match(text).hasMatch()
        && (m_paragraph.isEmpty() || m_itemLeft
            || (line.box && std::abs(line.box->left() - previousLeft) > 1.5))) {
        flushParagraph();
        m_paragraph = escapePDFMarkdown(text);
        m_itemLeft = line.box ? std::optional(line.box->left()) : std::optional<double>(0);
        return;
    }
    // A sentence's end followed by a line in type of another size (a
    // tally or a note in small type that no mark calls) ends the paragraph.
    if (line.indented
        || (line.size > 0 && m_paragraphSize > 0 && std::abs(line.size - m_paragraphSize) >= 1
            && lastIsOneOf(withoutNoteMark(m_paragraph), u".!?:\u201D\"\u2019)")))
        flushParagraph();
    join(m_paragraph, escapePDFMarkdown(text), line.flushLeft, &m_known);
    m_paragraphSize = line.size;
    // A sentence's end on a short line ends the paragraph: short of the
    // document's full lines, and of its own column's where that shows (the
    // lines of a column narrower than the page's text are all shorter).
    if (lastIsOneOf(withoutNoteMark(text), u".!?:\u201D\"\u2019)") && double(length) < m_inputs.fullLineLength
        && shortInItsColumn(line))
        flushParagraph();
}

// A line after a pull quotation that names its speaker joins the quotation.
bool Writer::attribution(const Line& line)
{
    static const QString attributionMark = QStringLiteral("\n> \u2014 ");
    static const QRegularExpression danglingEnd = writerPattern("(,|&|\\b(and|of|for|the|at))$");
    const QString& text = line.text;
    --m_attributionLines;
    const QString last = m_blocks.isEmpty() ? QString() : m_blocks.last();
    const qsizetype began = last.indexOf(attributionMark);
    bool dangling = false;
    bool leadsOn = false;
    if (began >= 0) {
        dangling = danglingEnd.match(last).hasMatch();
        leadsOn = text.startsWith(QLatin1Char('&')) || text.startsWith(QLatin1Char('('));
    }
    const bool isAttribution = characterCount(text) <= 89 && !lastIsOneOf(text, u".!?:")
        && (QChar::isUpper(firstCodePoint(text)) || leadsOn)
        && (m_inputs.bodySize == 0 || line.size < m_threshold) && last.startsWith(QLatin1String("> "))
        && (!m_attributionContinues || dangling || leadsOn);
    if (!isAttribution) {
        m_attributionLines = 0;
        return false;
    }
    const QString separator = began < 0 ? QStringLiteral("\n>\n> \u2014 ")
        : (dangling || leadsOn)         ? QStringLiteral(" ")
                                        : QStringLiteral(", ");
    const QString block = last + separator + escapePDFMarkdown(text);
    m_blocks.last() = block;
    if (m_attributionLines > 0)
        return true;
    const qsizetype from = began < 0 ? last.size() : began;
    if (characterCount(QStringView(block).mid(from)) <= 219) {
        m_attributionLines = 1;
        m_attributionContinues = true;
    }
    return true;
}

// A table's rows stand between paragraphs: one table, whatever pages it
// runs over, while its rows keep their count of columns.
void Writer::addRow(const Line& line)
{
    if (!m_table.isEmpty() && m_table.first().size() != line.cells.size())
        flushTable();
    if (m_table.isEmpty()) {
        flushParagraph();
        flushHeading();
        flushQuote();
    }
    m_table.append(line.cells);
    m_lastPage = line.page;
    m_lastShort = false;
    m_lastLine.reset();
    m_lastRoom.reset();
}

// The table as Markdown's: its first row heads it.
void Writer::flushTable()
{
    if (m_table.isEmpty())
        return;
    const auto row = [](const QStringList& cells) {
        QStringList escaped;
        for (const QString& cell : cells)
            escaped.append(escapePDFMarkdown(cell).replace(QLatin1Char('|'), QLatin1String("\\|")));
        return QStringLiteral("| ") + escaped.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };
    const QList<QStringList> rows = std::exchange(m_table, {});
    QStringList lines{row(rows.first()), row(QStringList(rows.first().size(), QStringLiteral("---")))};
    for (qsizetype i = 1; i < rows.size(); ++i)
        lines.append(row(rows[i]));
    m_blocks.append(lines.join(QLatin1Char('\n')));
}

void Writer::flushParagraph()
{
    if (!m_paragraph.isEmpty())
        m_blocks.append(m_paragraph);
    m_paragraph.clear();
    m_itemLeft.reset();
    writeNotes();
    m_blocks += std::exchange(m_heldFigures, {});
    if (!m_aside.isEmpty())
        placeAside();
}

// A note starts at its mark; its other lines join it, and so do the lines
// of a note carried over from the page before, written or not.
void Writer::addNote(const Line& line)
{
    const QString text = escapePDFMarkdown(line.text);
    if ((startsFootnote(line.text) && !line.noteGoesOn) || (m_notes.isEmpty() && m_lastNote < 0))
        m_notes.append(text);
    else if (!m_notes.isEmpty())
        join(m_notes.last(), text, false, &m_known);
    else
        join(m_blocks[m_lastNote], text, false, &m_known);
}

void Writer::writeNotes()
{
    if (m_notes.isEmpty())
        return;
    m_blocks.append(m_notes);
    m_notes.clear();
    m_lastNote = m_blocks.size() - 1;
}

void Writer::flushHeading()
{
    if (m_heading.isEmpty())
        return;
    const QString h = std::exchange(m_heading, QString());
    static const QRegularExpression sentenceGoesOn = writerPattern("[.!?]\\s+\\S");
    static const QRegularExpression digit = writerPattern("\\d");
    static const QRegularExpression amount = writerPattern("^[\\p{Sc}A-Za-z]{0,4}\\s?[\\d.,]+");
    if (characterCount(h) > 160 || sentenceGoesOn.match(h).hasMatch() || QChar::isLower(firstCodePoint(h))) {
        m_blocks.append(escapePDFMarkdown(h));
        return;
    }
    if (h.startsWith(QChar(0x201C)) || h.startsWith(QLatin1Char('"')) || h.startsWith(QChar(0x2018))) {
        m_quotation = h;
        flushQuote();
        return;
    }
    // A section's number before its title ("2 Related Work") is no amount.
    static const QRegularExpression numbered = writerPattern("^\\d{1,2}(\\.\\d{1,2})*\\.?\\s+\\p{Lu}\\p{Ll}");
    const bool headingLike = h.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 4 || !digit.match(h).hasMatch()
        || !amount.match(h).hasMatch() || numbered.match(h).hasMatch();
    if (!headingLike) {
        m_blocks.append(QStringLiteral("**") + escapePDFMarkdown(h) + QStringLiteral("**"));
        return;
    }
    // A heading repeating the title or the heading just written is dropped.
    if (m_inputs.title && h == *m_inputs.title) {
        m_titlePage = m_headingPage;
        return;
    }
    if (h == m_lastHeading)
        return;
    m_blocks.append(QStringLiteral("## ") + escapeHeading(h));
    m_lastHeading = h;
    m_contents = isContentsHeading(h);
    m_contentsPage = -1;
}

void Writer::flushQuote()
{
    if (m_quotation.isEmpty())
        return;
    QString q = trimBlanks(std::exchange(m_quotation, QString())).toString();
    if (q.startsWith(QChar(0x201C)) || q.startsWith(QLatin1Char('"')) || q.startsWith(QChar(0x2018)))
        q.remove(0, 1);
    if (q.endsWith(QChar(0x201D)) || q.endsWith(QLatin1Char('"')) || q.endsWith(QChar(0x2019)))
        q.chop(1);
    q = trimBlanks(q).toString();
    m_blocks.append(QStringLiteral("> ") + escapePDFMarkdown(q));
    m_attributionLines = 2;
    m_attributionContinues = false;
}

} // namespace

QString escapePDFMarkdown(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('*'), QLatin1String("\\*"));
    if (escaped.startsWith(QLatin1Char('#')) || escaped.startsWith(QLatin1Char('>')) || escaped.startsWith(QLatin1Char('+')))
        escaped.prepend(QLatin1Char('\\'));
    return escaped;
}

QString escapeHeading(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
}

QString unescapeHeading(const QString& text)
{
    QString plain = text;
    return plain.replace(QLatin1String("&lt;"), QLatin1String("<"));
}

bool endsInPageNumber(QStringView text)
{
    const qsizetype digits = pageNumberStart(text);
    if (digits <= 0)
        return false;
    // A blank right before the number.
    if (text.at(digits - 1).isSpace())
        return true;
    // Or three leaders, then any blanks, before it.
    qsizetype i = digits;
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    qsizetype leaders = 0;
    while (i > 0 && isLeader(text.at(i - 1)) && leaders < 3) {
        --i;
        ++leaders;
    }
    return leaders >= 3;
}

QString withoutPageNumber(const QString& text)
{
    const qsizetype digits = pageNumberStart(text);
    if (digits <= 0)
        return text;
    qsizetype i = digits;
    while (i > 0 && (text.at(i - 1).isSpace() || isLeader(text.at(i - 1))))
        --i;
    const qsizetype run = digits - i;
    if (run >= 2)
        return text.left(i);
    if (run == 1 && text.at(i).isSpace())
        return text.left(i);
    return text;
}

bool isContentsHeading(const QString& text)
{
    static const QRegularExpression contents = writerPattern("^(table of )?contents$", true);
    return contents.match(text).hasMatch();
}

QStringList writeMarkdownBlocks(const Pages& pages, const WriterInputs& inputs)
{
    Writer writer(inputs, knownWords(pages, inputs.words), textFoot(pages));
    for (const QList<Line>& page : pages) {
        writer.startPage(page);
        for (const Line& line : page)
            writer.add(line);
    }
    return writer.finish();
}

} // namespace quillmar::PDFImport
