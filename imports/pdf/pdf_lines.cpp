#include "imports/pdf/pdf_lines.h"

#include "imports/pdf/pdf_columns.h"
#include "imports/pdf/pdf_item_marks.h"
#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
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
};

struct OpenLine {
    QList<Piece> pieces;
    QRectF box; // top-left space
    qsizetype main = 0; // the piece in the line's own type: its thickest
};

bool isRaised(const Piece& piece, const Piece& main)
{
    return piece.reading.thickness < kSmallType * main.reading.thickness
        && piece.reading.baseline < main.reading.baseline - 0.2 * main.reading.thickness;
}

QString superscript(const QString& text)
{
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString raised;
    for (const QChar c : text) {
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
    QString text;
    const Piece* previous = nullptr;
    const PDFWord* first = nullptr;
    const PDFWord* last = nullptr;
    bool leading = true;
    const Piece* firstPiece = nullptr;
    for (const Piece& piece : open.pieces) {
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

// The page's lines; `carry` comes with a box that reached the foot of the
// page before and goes with one that reaches this page's.
QList<Line> linesOfPage(const QList<PDFWord>& pageWords, const QRectF& cropBox, int page, std::optional<BoxEdge>& carry)
{
    std::optional<QList<PDFWord>> columns = inColumns(pageWords, cropBox);
    if (columns)
        carry.reset();
    const ReadWords read = columns ? ReadWords{*std::move(columns), {}} : inBoxes(pageWords, cropBox, carry);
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
        const Piece piece{&word, readingOf(word)};
        const Reading& reading = piece.reading;
        const bool aside = !read.aside.isEmpty() && read.aside[w];
        bool newLine = open.pieces.isEmpty() || aside != openAside;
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
