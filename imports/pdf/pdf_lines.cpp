#include "imports/pdf/pdf_lines.h"

#include "imports/pdf/pdf_columns.h"
#include "imports/pdf/pdf_item_marks.h"
#include "imports/pdf/pdf_tables.h"
#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillmar::PDFImport {
namespace {

// A word whose baseline lies within this share of its height of the line's
// still belongs to the line (mixed sizes).
constexpr double kBaselineSlack = 0.45;
// A word set this much smaller than the line's type and inside its height is
// raised or lowered within the line (a note's mark), not a line of its own.
constexpr double kSmallType = 0.8;

// A word's box seen along its reading direction: where it starts along
// the line, where its baseline lies across the lines (growing from one line
// to the next) and how thick it is. Rotated pages read top to bottom.
struct Reading {
    double along = 0;
    double end = 0;
    double baseline = 0;
    double thickness = 0;
};

Reading readingOf(const PDFWord& word)
{
    const QRectF& b = word.box;
    switch (word.rotation) {
    case 1: return {b.top(), b.bottom(), -b.left(), b.width()};
    case 2: return {-b.right(), -b.left(), -b.top(), b.height()};
    case 3: return {-b.bottom(), -b.top(), b.right(), b.width()};
    default: return {b.left(), b.right(), b.bottom(), b.height()};
    }
}

struct Piece {
    const PDFWord* word = nullptr;
    Reading reading;
    int column = -1; // its column in a table, or -1
};

struct OpenLine {
    QList<Piece> pieces;
    QRectF box; // top-left space
    qsizetype main = 0; // the piece in the line's own type: its thickest
    // A raised mark the engine gave before the line's words: placed
    // among them once the line is finished.
    std::optional<Piece> mark;
};

bool isRaised(const Piece& piece, const Piece& main)
{
    return piece.reading.thickness < kSmallType * main.reading.thickness
        && piece.reading.baseline < main.reading.baseline - 0.2 * main.reading.thickness;
}

// A note's mark as raised characters: a number, in brackets or not
// ("[2]", as Prawn sets it), or a lower-case roman one (Writer's endnotes,
// "iv"). Nothing for any other word.
QString superscript(const QString& text)
{
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    static const QRegularExpression roman(QStringLiteral("^x{0,3}(ix|iv|v?i{0,3})$"));
    QStringView number(text);
    if (number.size() > 2 && number.front() == u'[' && number.back() == u']')
        number = number.sliced(1, number.size() - 2);
    if (number.isEmpty())
        return {};
    if (number.size() <= 5 && roman.match(number).hasMatch()) {
        QString raised;
        for (const QChar c : number)
            raised += c == u'i' ? QChar(0x2071) : c == u'v' ? QChar(0x1D5B) : QChar(0x02E3);
        return number.size() == text.size() ? raised : QString();
    }
    QString raised;
    for (const QChar c : number) {
        if (!c.isDigit() || c.unicode() > u'9')
            return {};
        raised += digits.at(c.unicode() - u'0');
    }
    return raised;
}

// The line's text from its words. A raised number is a note's mark: a note
// at the page's foot begins with it as a plain number and a blank; in the
// text it stays after its word as a superscript number.
Line finish(const OpenLine& open, const QRectF& crop, int page)
{
    Line line;
    line.page = page;
    const Piece& main = open.pieces[open.main];
    // A raised mark the engine gave before the words it stands among goes
    // after the last of them that ends before it starts.
    QList<Piece> pieces = open.pieces;
    if (open.mark) {
        qsizetype at = 0;
        for (qsizetype j = 0; j < pieces.size(); ++j) {
            if (!isRaised(pieces[j], main) && pieces[j].reading.end <= open.mark->reading.along + 0.5)
                at = j + 1;
        }
        pieces.insert(at, *open.mark);
    }
    QString text;
    const Piece* previous = nullptr;
    const PDFWord* first = nullptr;
    const PDFWord* last = nullptr;
    bool leading = true;
    const Piece* firstPiece = nullptr;
    for (const Piece& piece : pieces) {
        const PDFWord& word = *piece.word;
        const bool raised = isRaised(piece, main);
        const QString mark = raised ? superscript(word.text) : QString();
        if (!mark.isEmpty() && leading) {
            text += word.text + QLatin1Char(' ');
        } else if (!mark.isEmpty()) {
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            text += mark;
            if (word.spaceAfter)
                text += QLatin1Char(' ');
        } else {
            // Words far apart on one line (table cells, axis labels) keep a
            // blank between them even where poppler saw none.
            if (previous && !text.endsWith(QLatin1Char(' '))
                && piece.reading.along - previous->reading.end > 0.25 * piece.reading.thickness)
                text += QLatin1Char(' ');
            text += !first && isBulletGlyph(word) ? QStringLiteral("•") : word.text;
            if (word.spaceAfter)
                text += QLatin1Char(' ');
        }
        if (!raised) {
            leading = false;
            if (first && line.lead == 0)
                line.lead = piece.reading.along - firstPiece->reading.along;
            first = first ? first : &word;
            firstPiece = firstPiece ? firstPiece : &piece;
            last = &word;
        }
        previous = &piece;
    }
    if (!first)
        first = last = main.word;
    line.text = trimBlanks(text).toString();
    // A table's row: the words of each column, in the order read.
    int columns = 0;
    for (const Piece& piece : open.pieces)
        columns = std::max(columns, piece.column + 1);
    if (columns > 0) {
        QStringList cells(columns);
        for (const Piece& piece : open.pieces) {
            if (piece.column < 0)
                continue;
            QString& cell = cells[piece.column];
            if (!cell.isEmpty() && !cell.endsWith(QLatin1Char(' ')))
                cell += QLatin1Char(' ');
            cell += piece.word->text;
            if (piece.word->spaceAfter)
                cell += QLatin1Char(' ');
        }
        for (QString& cell : cells)
            cell = trimBlanks(cell).toString();
        line.cells = cells;
    }
    if (!first->firstFont.isEmpty() || first->size > 0) {
        line.size = first->size;
        line.bold = isBoldFont(first->firstFont) && isBoldFont(last->lastFont.isEmpty() ? first->firstFont : last->lastFont);
    }
    if (!line.text.isEmpty()) {
        const double top = crop.y() + crop.height();
        line.box = QRectF(crop.x() + open.box.x(), top - open.box.bottom(), open.box.width(), open.box.height());
    }
    return line;
}

// A note's mark the engine gives apart from the note it begins (after the
// page's other lines): a number in smaller type, raised at the start of a
// line, or a number in the line's own type on its baseline (a word
// processor sets the note's number in the note's size and its words at a
// tab), goes before that line's words, as a mark read with its line does.
void joinStrayMarks(QList<Line>& lines)
{
    static const QRegularExpression number(QStringLiteral("^\\d{1,3}$"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const Line& mark = lines[i];
        if (!mark.box || !number.match(mark.text).hasMatch())
            continue;
        const QRectF b = *mark.box;
        const auto note = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
            if (&line == &mark || !line.box || line.text.isEmpty())
                return false;
            const QRectF& m = *line.box;
            // y grows up the page: the mark's right edge at the line's start.
            if (b.right() > m.left() + 1 || m.left() - b.right() >= m.height())
                return false;
            // Raised: the mark's foot above the line's and below its head.
            if (b.height() < kSmallType * m.height())
                return b.top() > m.top() && b.top() < m.bottom();
            // Level: the same type on the same baseline.
            return std::abs(b.height() - m.height()) <= 0.1 * m.height() && std::abs(b.top() - m.top()) <= 0.1 * m.height();
        });
        if (note == lines.end())
            continue;
        note->text = mark.text + QLatin1Char(' ') + note->text;
        note->lead = 0;
        note->box = note->box->united(b);
        lines.removeAt(i);
    }
}

bool startsWithArXivID(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^arXiv:\\d"), QRegularExpression::UseUnicodePropertiesOption);
    return text.startsWith(QLatin1String("arXiv:")) && pattern.match(text).hasMatch();
}

// Paragraphs set apart by space rather than by an indent (a browser's
// print, a word processor's space after each paragraph): between two lines
// of one type, a step down larger than the page's usual one leaves a gap.
void markSpacedLines(QList<Line>& lines)
{
    // The line above each: the one before it in reading order, but for the
    // text after a box's lines, the text's last before them.
    std::vector<qsizetype> aboveOf(lines.size(), -1);
    qsizetype last[2] = {-1, -1};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        aboveOf[i] = i > 0 && lines[i - 1].aside == lines[i].aside ? i - 1 : last[lines[i].aside];
        last[lines[i].aside] = i;
    }
    const auto step = [&](qsizetype i) -> std::optional<double> {
        if (aboveOf[i] < 0)
            return std::nullopt;
        const Line& above = lines[aboveOf[i]];
        const Line& below = lines[i];
        if (!above.box || !below.box || above.size <= 0 || std::abs(above.size - below.size) > 0.5)
            return std::nullopt;
        const double down = above.box->y() - below.box->y();
        if (down <= 0.5 * below.size || down > 4 * below.size)
            return std::nullopt;
        return down;
    };
    // The usual step of each type size (half points): a heading's lines in
    // large type step further than the text's.
    QHash<long, QHash<long, int>> steps;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (const std::optional<double> down = step(i))
            ++steps[std::lround(lines[i].size * 2)][std::lround(*down * 2)];
    }
    QHash<long, double> usual;
    for (auto size = steps.cbegin(); size != steps.cend(); ++size) {
        long usualKey = 0;
        int most = 0;
        for (auto it = size.value().cbegin(); it != size.value().cend(); ++it) {
            // Two neighbouring half points stand together: rounding splits a step.
            const int near = it.value() + size.value().value(it.key() + 1);
            if (near > most || (near == most && it.key() < usualKey)) {
                most = near;
                usualKey = it.key();
            }
        }
        if (most >= 4)
            usual.insert(size.key(), double(usualKey) / 2 + 0.25);
    }
    for (qsizetype i = lines.size() - 1; i >= 1; --i) {
        const std::optional<double> down = step(i);
        const auto found = usual.constFind(std::lround(lines[i].size * 2));
        if (down && found != usual.cend() && *down > 1.25 * *found && *down - *found >= 0.25 * lines[i].size)
            lines.insert(i, Line{.page = lines[i].page, .gap = true, .aside = lines[i].aside});
    }
}

} // namespace

bool isBoldFont(const QString& fontName)
{
    const QString name = fontName.toLower();
    for (const char* fragment : {"bold", "cmbx", "-medi", "black", "heavy", "semibold", "demi"}) {
        if (name.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

namespace {

// A note's mark the engine gives apart from the word it is raised after
// (after the paragraph's last line, with the notes) goes right after that
// word: a number in smaller type whose foot stands within the word's height
// above its baseline, starting where the word ends.
void putMarksAfterTheirWords(ReadWords& read)
{
    static const QRegularExpression number(QStringLiteral("^\\d{1,3}$"));
    if (read.words.isEmpty())
        return;
    // Only numbers smaller than the page's usual type are looked at: a
    // table's numbers cost nothing.
    std::vector<double> heights;
    heights.reserve(read.words.size());
    for (const PDFWord& w : std::as_const(read.words))
        heights.push_back(w.box.height());
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const double usual = heights[heights.size() / 2];
    for (qsizetype m = 0; m < read.words.size(); ++m) {
        PDFWord mark = read.words[m];
        if (mark.rotation != 0 || !(mark.box.height() < kSmallType * usual) || !number.match(mark.text).hasMatch())
            continue;
        const QRectF& b = mark.box;
        qsizetype after = -1;
        for (qsizetype i = 0; i < read.words.size(); ++i) {
            const QRectF& w = read.words[i].box;
            if (i == m || read.words[i].rotation != 0 || read.aside[i] != read.aside[m]
                || b.height() >= kSmallType * w.height() || std::abs(b.left() - w.right()) > 1.5
                || b.bottom() >= w.bottom() - 0.2 * w.height() || b.bottom() <= w.top())
                continue;
            after = i;
            break;
        }
        if (after < 0 || after == m - 1)
            continue;
        // The space after the word is now after its mark.
        mark.spaceAfter = read.words[after].spaceAfter;
        const bool aside = read.aside[m];
        read.words.removeAt(m);
        read.aside.removeAt(m);
        const qsizetype to = after < m ? after + 1 : after;
        read.words.insert(to, mark);
        read.aside.insert(to, aside);
        if (to > m)
            --m; // the word after the mark now stands where it stood
    }
}

// The page's words in reading order, each with its column where it stands
// in a table. A table's rows are read row by row, where they stand among
// the rest, which is read in columns or beside its boxes as it is set.
struct PageWords {
    ReadWords read;
    QList<int> column;
};

PageWords readPage(const QList<PDFWord>& pageWords, const QRectF& cropBox, std::optional<BoxEdge>& carry)
{
    const QList<int> tableColumn = tableColumns(pageWords);
    QList<PDFWord> others;
    QList<qsizetype> inTable;
    for (qsizetype i = 0; i < pageWords.size(); ++i) {
        if (tableColumn[i] < 0)
            others.append(pageWords[i]);
        else
            inTable.append(i);
    }
    std::optional<ReadWords> columns = inColumns(others, cropBox);
    if (columns)
        carry.reset();
    ReadWords read = columns ? *std::move(columns) : inBoxes(others, cropBox, carry);
    if (read.aside.isEmpty())
        read.aside = QList<bool>(read.words.size(), false);
    putMarksAfterTheirWords(read);
    QList<int> column(read.words.size(), -1);
    if (inTable.isEmpty())
        return {std::move(read), std::move(column)};
    // Each table's rows go before the first word read that stands below
    // their first row: the tables top first, a row's cells left to right.
    std::stable_sort(inTable.begin(), inTable.end(), [&](qsizetype a, qsizetype b) {
        const QRectF& x = pageWords[a].box;
        const QRectF& y = pageWords[b].box;
        if (std::abs(x.bottom() - y.bottom()) > 0.3 * std::min(x.height(), y.height()))
            return x.bottom() < y.bottom();
        return x.left() < y.left();
    });
    ReadWords merged;
    QList<int> mergedColumn;
    qsizetype next = 0;
    const auto putTableUpTo = [&](double below) {
        while (next < inTable.size() && pageWords[inTable[next]].box.bottom() < below) {
            merged.words.append(pageWords[inTable[next]]);
            merged.aside.append(false);
            mergedColumn.append(tableColumn[inTable[next]]);
            ++next;
        }
    };
    for (qsizetype i = 0; i < read.words.size(); ++i) {
        putTableUpTo(read.words[i].box.center().y());
        merged.words.append(read.words[i]);
        merged.aside.append(read.aside[i]);
        mergedColumn.append(-1);
    }
    putTableUpTo(std::numeric_limits<double>::max());
    return {std::move(merged), std::move(mergedColumn)};
}

// The page's lines; `carry` comes with a box that reached the foot of the
// page before and goes with one that reaches this page's.
QList<Line> linesOfPage(const QList<PDFWord>& pageWords, const QRectF& cropBox, int page, std::optional<BoxEdge>& carry)
{
    const PageWords pageRead = readPage(pageWords, cropBox, carry);
    const ReadWords& read = pageRead.read;
    const QList<PDFWord>& words = read.words;
    QList<Line> lines;
    OpenLine open;
    bool openAside = false;
    Reading lineStart;
    std::optional<Reading> lastStart[2]; // the last line's of the text, and of a box
    auto close = [&] {
        if (open.pieces.isEmpty())
            return;
        Line line = finish(open, cropBox, page);
        line.aside = openAside;
        if (!startsWithArXivID(line.text))
            lines.append(line);
    };
    for (qsizetype w = 0; w < words.size(); ++w) {
        const PDFWord& word = words[w];
        const Piece piece{&word, readingOf(word), pageRead.column[w]};
        const Reading& reading = piece.reading;
        const bool aside = !read.aside.isEmpty() && read.aside[w];
        // A table's row is a line of its own.
        bool newLine = open.pieces.isEmpty() || aside != openAside
            || (piece.column >= 0) != (open.pieces.last().column >= 0);
        if (!newLine) {
            const Reading& main = open.pieces[open.main].reading;
            const Reading& previous = open.pieces.last().reading;
            const double slack = kBaselineSlack * std::min(reading.thickness, main.thickness);
            const bool sameBaseline = std::abs(reading.baseline - main.baseline) <= slack;
            // A word the engine gives after the line it stands before (a
            // section's number set apart from its title) opens the line.
            if (sameBaseline && reading.end <= open.pieces.first().reading.along && open.pieces.size() <= 8
                && open.pieces.first().reading.along - reading.end < 3 * main.thickness) {
                open.pieces.prepend(piece);
                ++open.main;
                open.box = open.box.united(word.box);
                continue;
            }
            newLine = !sameBaseline || reading.along < previous.along;
            // Type much smaller or larger than the line's, within its height
            // and going on along it: a raised mark, or the words after one.
            const double thinner = std::min(reading.thickness, main.thickness);
            const double thicker = std::max(reading.thickness, main.thickness);
            if (newLine && reading.along >= previous.along && thinner < kSmallType * thicker
                && overlapShare(word.box, open.box, word.rotation) > 0.5)
                newLine = false;
            // A raised mark the engine gives before the words of the line it
            // stands in, as a line of its own, goes with them: the line
            // opens with its first word, and the mark goes after the word it
            // follows once the line is read.
            if (newLine && open.pieces.size() == 1 && reading.thickness > main.thickness
                && thinner < kSmallType * thicker && !superscript(open.pieces.first().word->text).isEmpty()
                && overlapShare(word.box, open.box, word.rotation) > 0.5) {
                open.mark = open.pieces.takeFirst();
                open.pieces.append(piece);
                open.main = 0;
                open.box = open.box.united(word.box);
                lineStart = reading;
                continue;
            }
        }
        if (newLine) {
            close();
            if (!open.pieces.isEmpty())
                lastStart[openAside] = lineStart;
            // A blank line's worth of space between two lines ends a
            // paragraph; a box's lines are measured from the box's, the
            // text's after a box from the text's.
            const std::optional<Reading>& before = lastStart[aside];
            if (before && reading.baseline - reading.thickness - before->baseline > before->thickness)
                lines.append(Line{.page = page, .gap = true, .aside = aside});
            open = OpenLine{};
            open.box = word.box;
            lineStart = reading;
            openAside = aside;
        } else {
            open.box = open.box.united(word.box);
        }
        open.pieces.append(piece);
        if (reading.thickness > open.pieces[open.main].reading.thickness) {
            open.main = open.pieces.size() - 1;
            lineStart = reading;
        }
        lineStart.baseline = std::max(lineStart.baseline, open.pieces[open.main].reading.baseline);
    }
    close();
    joinStrayMarks(lines);
    attachItemMarks(lines);
    markSpacedLines(lines);
    return lines;
}

} // namespace

QList<Line> linesOfWords(const QList<PDFWord>& pageWords, const QRectF& cropBox, int page)
{
    std::optional<BoxEdge> carry;
    return linesOfPage(pageWords, cropBox, page, carry);
}

std::optional<Pages> pageTextLines(const PDFEngine& engine, const PDFJobControl& control)
{
    Pages pages;
    const int count = engine.pageCount();
    pages.reserve(count);
    std::optional<BoxEdge> carry;
    for (int i = 0; i < count; ++i) {
        if (control.stopped() || control.textDeadline.hasExpired())
            return std::nullopt;
        pages.append(linesOfPage(engine.words(i), engine.cropBox(i), i, carry));
    }
    return pages;
}

double recognitionScale(const QRectF& pageBox)
{
    if (pageBox.width() <= 0 || pageBox.height() <= 0)
        return 0;
    return std::min(2550.0 / pageBox.width(), 3300.0 / pageBox.height());
}

QList<Line> recognizePage(int index, const PDFEngine& engine, TextRecognizer& recognizer,
                          const PDFJobControl& control)
{
    QRectF box = engine.cropBox(index);
    if (engine.rotation(index) % 180 != 0)
        box = box.transposed();
    const double scale = recognitionScale(box);
    if (scale <= 0)
        return {};
    const QImage picture = engine.render(index, scale, {}, true);
    if (picture.isNull())
        return {};
    QList<RecognizedText> found = recognizer.recognize(picture, control.recognitionPageMilliseconds, control.stop);
    std::stable_sort(found.begin(), found.end(),
                     [](const RecognizedText& a, const RecognizedText& b) { return a.middle < b.middle; });
    QList<Line> lines;
    lines.reserve(found.size());
    for (const RecognizedText& text : found)
        lines.append(Line{.text = text.text, .page = index});
    return lines;
}

Pages recognizedLines(const PDFEngine& engine, TextRecognizer& recognizer, const PDFJobControl& control)
{
    return recognizedPages(
        engine.pageCount(), [&](int page) { return recognizePage(page, engine, recognizer, control); }, control);
}

Pages recognizedPages(int pageCount, const std::function<QList<Line>(int page)>& recognize,
                      const PDFJobControl& control)
{
    Pages pages;
    const int count = std::min(pageCount, kRecognizedPages);
    const QDeadlineTimer total(control.recognitionTotalMilliseconds);
    for (int i = 0; i < count; ++i) {
        if (control.stopped() || total.hasExpired())
            break; // like the pages past the 120th: nothing
        pages.append(recognize(i));
    }
    return pages;
}

} // namespace quillmar::PDFImport
