#include "imports/pdf_lines.h"

#include "platform/text.h"

#include <QRegularExpression>

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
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

// A font of pictures rather than letters: its letters stand for marks
// (Wingdings' "u" and "l" for a list's bullets).
bool isPictureFont(const QString& fontName)
{
    const QString name = fontName.toLower();
    for (const char* fragment : {"wingdings", "webdings", "dingbats"}) {
        if (name.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

// A word that stands for a list's bullet: one letter of a font of pictures,
// or a character of the Private Use Area, where fonts of marks put them.
bool isBulletGlyph(const PDFWord& word)
{
    if (word.text.size() != 1)
        return false;
    const QChar c = word.text.front();
    return (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) || (isPictureFont(word.firstFont) && c.isLetter());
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
// line, goes before that line's words, as a mark read with its line does.
void joinStrayMarks(QList<Line>& lines)
{
    static const QRegularExpression number(QStringLiteral("^\\d{1,3}$"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const Line& mark = lines[i];
        if (!mark.box || !number.match(mark.text).hasMatch())
            continue;
        const QRectF b = *mark.box;
        const auto note = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
            if (&line == &mark || !line.box || line.text.isEmpty() || b.height() >= kSmallType * line.box->height())
                return false;
            const QRectF& m = *line.box;
            // y grows up the page: the mark's foot above the line's and
            // below its head, its right edge at the line's start.
            return b.top() > m.top() && b.top() < m.bottom() && b.right() <= m.left() + 1
                && m.left() - b.right() < m.height();
        });
        if (note == lines.end())
            continue;
        note->text = mark.text + QLatin1Char(' ') + note->text;
        note->lead = 0;
        note->box = note->box->united(b);
        lines.removeAt(i);
    }
}

// How much of the thinner of two spans across the lines the other covers.
double overlapShare(const QRectF& a, const QRectF& b, int rotation)
{
    const bool across = rotation % 2 == 0;
    const double a0 = across ? a.top() : a.left(), a1 = across ? a.bottom() : a.right();
    const double b0 = across ? b.top() : b.left(), b1 = across ? b.bottom() : b.right();
    const double thinner = std::min(a1 - a0, b1 - b0);
    return thinner > 0 ? std::max(0.0, std::min(a1, b1) - std::max(a0, b0)) / thinner : 0;
}

// Two columns read in the engine's order can come right column first, or a
// row of both as one line. Where a gutter no word crosses runs down the page
// between text on both sides, the words are read column by column, left to
// right: what crosses it above the columns first (a heading, a running
// head), what crosses it below them last (notes, a page number). Nothing
// where no such gutter runs down the page.
std::optional<QList<PDFWord>> inColumns(const QList<PDFWord>& words, const QRectF& crop)
{
    if (words.size() < 20 || std::any_of(words.cbegin(), words.cend(), [](const PDFWord& w) { return w.rotation != 0; }))
        return std::nullopt;
    const double width = crop.width();
    // Rows (by baseline) of prose on both sides of x, a column's width each,
    // and rows with a word crossing x. A table's short cells are no columns.
    QHash<long, QList<std::pair<double, double>>> byRow;
    for (const PDFWord& w : words)
        byRow[std::lround(w.box.bottom() / 3)].append({w.box.left(), w.box.right()});
    const QList<QList<std::pair<double, double>>> rows = byRow.values();
    // The two columns' rows need not share baselines (a heading's space
    // moves one column's lines off the other's): each side counts its own.
    const auto rowsAt = [&](double x, int& crossing) {
        crossing = 0;
        int leftRows = 0;
        int rightRows = 0;
        for (const QList<std::pair<double, double>>& row : rows) {
            double leftFrom = 1e9, leftTo = -1e9, rightFrom = 1e9, rightTo = -1e9;
            bool crossed = false;
            for (const auto& [from, to] : row) {
                if (from < x - 1 && to > x + 1) {
                    crossed = true;
                    break;
                }
                if (to <= x + 1) {
                    leftFrom = std::min(leftFrom, from);
                    leftTo = std::max(leftTo, to);
                } else {
                    rightFrom = std::min(rightFrom, from);
                    rightTo = std::max(rightTo, to);
                }
            }
            if (crossed) {
                ++crossing;
                continue;
            }
            if (leftTo - leftFrom > 0.25 * width && x - leftTo < 0.1 * width)
                ++leftRows;
            if (rightTo - rightFrom > 0.25 * width && rightFrom - x < 0.1 * width)
                ++rightRows;
        }
        return std::min(leftRows, rightRows);
    };
    // Places to look, a point apart on any page a press prints (up to A0's
    // width); a page a damaged file gives many times that size gets no more.
    if (!std::isfinite(width) || width <= 0)
        return std::nullopt;
    const double step = std::max(1.0, 0.4 * width / 1000);
    // The most rows of prose on both sides, over the most room: a gutter is
    // wider than the space between two words that happen to line up. A few
    // lines across it (a heading, a centred page number) are allowed.
    QList<std::pair<double, int>> scores;
    int best = 0;
    for (double x = 0.3 * width; x <= 0.7 * width; x += step) {
        int crossing = 0;
        const int both = rowsAt(x, crossing);
        const int score = both >= 5 && both >= 3 * crossing ? both : 0;
        scores.append({x, score});
        best = std::max(best, score);
    }
    if (best <= 0)
        return std::nullopt;
    double gutter = -1;
    qsizetype widest = 0;
    for (qsizetype i = 0; i < scores.size();) {
        qsizetype j = i;
        while (j < scores.size() && scores[j].second == best)
            ++j;
        if (j - i > widest) {
            widest = j - i;
            gutter = (scores[i].first + scores[j - 1].first) / 2;
        }
        i = std::max(j, i + 1);
    }
    // Rows that run across the gutter: a word over it, or words on both
    // sides a word's space apart (a centred heading, a note across the
    // page). They divide the page into bands, each read left column first,
    // and are read where they stand between them.
    const auto crosses = [gutter](const PDFWord& w) { return w.box.left() < gutter - 1 && w.box.right() > gutter + 1; };
    QHash<long, QList<qsizetype>> wordsByRow;
    for (qsizetype i = 0; i < words.size(); ++i)
        wordsByRow[std::lround(words[i].box.bottom() / 3)].append(i);
    // Each row's words nearest the gutter on either side, and the space
    // between them: the gutter's own width in most rows.
    struct Sides {
        bool crossed = false;
        const PDFWord* lastLeft = nullptr;
        const PDFWord* firstRight = nullptr;
    };
    QHash<long, Sides> sides;
    QList<double> spaces;
    for (auto it = wordsByRow.cbegin(); it != wordsByRow.cend(); ++it) {
        Sides row;
        for (const qsizetype i : it.value()) {
            const PDFWord& w = words[i];
            row.crossed = row.crossed || crosses(w);
            if (w.box.center().x() < gutter && (!row.lastLeft || w.box.right() > row.lastLeft->box.right()))
                row.lastLeft = &w;
            else if (w.box.center().x() >= gutter && (!row.firstRight || w.box.left() < row.firstRight->box.left()))
                row.firstRight = &w;
        }
        if (!row.crossed && row.lastLeft && row.firstRight)
            spaces.append(row.firstRight->box.left() - row.lastLeft->box.right());
        sides.insert(it.key(), row);
    }
    std::sort(spaces.begin(), spaces.end());
    const double usualSpace = spaces.isEmpty() ? 0 : spaces[spaces.size() / 2];
    QSet<long> across;
    for (auto it = sides.cbegin(); it != sides.cend(); ++it) {
        const auto& [crossed, lastLeft, firstRight] = it.value();
        // Words on both sides a word's space apart, closer than the columns'
        // rows stand across a narrow gutter (a paper's columns ten points
        // apart, punctuation hung into the gutter), read across it.
        const double space = lastLeft && firstRight ? firstRight->box.left() - lastLeft->box.right() : 0;
        const bool spaced = lastLeft && firstRight
            && space < 0.6 * std::max(lastLeft->box.height(), firstRight->box.height()) && space < 0.75 * usualSpace;
        if (crossed || spaced)
            across.insert(it.key());
    }
    QList<long> rowKeys = wordsByRow.keys();
    std::sort(rowKeys.begin(), rowKeys.end()); // top first: the engine's boxes grow downwards
    QList<PDFWord> ordered;
    ordered.reserve(words.size());
    QList<qsizetype> band;
    const auto flushBand = [&] {
        std::sort(band.begin(), band.end());
        for (const bool leftSide : {true, false}) {
            for (const qsizetype i : std::as_const(band)) {
                if ((words[i].box.center().x() < gutter) == leftSide)
                    ordered.append(words[i]);
            }
        }
        band.clear();
    };
    for (const long key : std::as_const(rowKeys)) {
        QList<qsizetype> row = wordsByRow.value(key);
        if (!across.contains(key)) {
            band += row;
            continue;
        }
        flushBand();
        std::sort(row.begin(), row.end());
        for (const qsizetype i : std::as_const(row))
            ordered.append(words[i]);
    }
    flushBand();
    return ordered;
}

// A box beside the text that reaches a page's foot, on the right of the
// gutter at `gutter`, its lines starting at `edge`: it may go on at the
// top of the next page.
struct BoxEdge {
    double gutter = 0;
    double edge = 0;
};

// A page's words in reading order, each marked where it stands in a box
// set beside the text.
struct ReadWords {
    QList<PDFWord> words;
    QList<bool> aside;
};

// Columns and boxes that a gutter divides over a stretch of a page only (a
// side box or a pull quote beside the text, a passage set in two columns):
// a band no word crosses, wider than the words' spaces however narrow, runs
// down a stretch of the page's rows with lines on both sides, and the lines
// on its right start at one edge (the spaces that line up down a justified
// paragraph do not). The stretch is read side by side, left column first;
// beside a box much narrower than the text, the text first and then the
// box, its words marked as set aside.
ReadWords inBoxes(const QList<PDFWord>& words, const QRectF& crop, std::optional<BoxEdge>& carry)
{
    const std::optional<BoxEdge> carried = std::exchange(carry, std::nullopt);
    ReadWords read{words, QList<bool>(words.size(), false)};
    if (words.size() < 20 || std::any_of(words.cbegin(), words.cend(), [](const PDFWord& w) { return w.rotation != 0; }))
        return read;
    double from = std::numeric_limits<double>::max();
    double to = std::numeric_limits<double>::lowest();
    std::vector<double> heights;
    heights.reserve(words.size());
    for (const PDFWord& w : words) {
        // A box the engine could not place (not a number) is no page's.
        if (!std::isfinite(w.box.left()) || !std::isfinite(w.box.right()) || !std::isfinite(w.box.height())
            || !std::isfinite(w.box.bottom()))
            return read;
        from = std::min(from, w.box.left());
        to = std::max(to, w.box.right());
        heights.push_back(w.box.height());
    }
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const double line = heights[heights.size() / 2];
    // Each side a box of four lines' height across at least.
    const double least = 4 * line;
    // The room it looks over: no more than the page's width, no more rows
    // than a page of prose has.
    if (!(line > 0) || !(to - from >= 3 * least) || to - from > crop.width() + 2 * line)
        return read;
    const int width = int(std::ceil(to - from)) + 1;

    // The rows by baseline, top first (the engine's boxes grow downwards),
    // and for each point across: whether a word covers it, the right end of
    // the nearest word on its left and the start of the nearest on its right.
    QMap<long, QList<qsizetype>> byRow;
    for (qsizetype i = 0; i < words.size(); ++i)
        byRow[std::lround(words[i].box.bottom() / 3)].append(i);
    if (byRow.size() > 400)
        return read;
    struct Row {
        QList<qsizetype> words;
        std::vector<char> covered;
        std::vector<double> leftEnd, rightStart;
        double left = 0, right = 0;
        double baseline = 0;
    };
    constexpr double none = std::numeric_limits<double>::max();
    std::vector<Row> rows;
    rows.reserve(byRow.size());
    std::vector<double> spaces;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
        Row row;
        row.words = it.value();
        row.covered.assign(width + 1, 0);
        row.leftEnd.assign(width, -none);
        row.rightStart.assign(width, none);
        row.left = none;
        row.right = -none;
        std::vector<std::pair<double, double>> spans;
        for (const qsizetype i : row.words) {
            const double l = words[i].box.left() - from, r = words[i].box.right() - from;
            row.left = std::min(row.left, l);
            row.right = std::max(row.right, r);
            row.baseline = std::max(row.baseline, words[i].box.bottom());
            spans.push_back({l, r});
            // Covered where the word crosses with a point to spare.
            const int a = std::max(0, int(std::floor(l + 1)) + 1), b = std::min(width, int(std::ceil(r - 1)));
            if (a < b) {
                ++row.covered[a];
                --row.covered[b];
            }
            const int endAt = std::max(0, int(std::ceil(r - 1)));
            if (endAt < width)
                row.leftEnd[endAt] = std::max(row.leftEnd[endAt], r);
            const int startAt = std::min(width - 1, int(std::floor(l + 1)));
            if (startAt >= 0)
                row.rightStart[startAt] = std::min(row.rightStart[startAt], l);
        }
        for (int x = 1; x <= width; ++x)
            row.covered[x] += row.covered[x - 1];
        for (int x = 1; x < width; ++x)
            row.leftEnd[x] = std::max(row.leftEnd[x], row.leftEnd[x - 1]);
        for (int x = width - 2; x >= 0; --x)
            row.rightStart[x] = std::min(row.rightStart[x], row.rightStart[x + 1]);
        std::sort(spans.begin(), spans.end());
        for (size_t k = 1; k < spans.size(); ++k) {
            if (spans[k].first > spans[k - 1].second)
                spaces.push_back(spans[k].first - spans[k - 1].second);
        }
        rows.push_back(std::move(row));
    }
    if (spaces.empty())
        return read;
    std::nth_element(spaces.begin(), spaces.begin() + qsizetype(spaces.size() / 2), spaces.end());
    const double band = std::max(2 * spaces[spaces.size() / 2], 0.5 * line);

    // Stretches of rows (first, past the last) a gutter runs down: the
    // widest gutter of each, and how many of its rows have lines on both sides.
    struct Stretch {
        int first = 0, end = 0;
        double gutter = 0, wide = 0;
        int both = 0;
    };
    QHash<long long, Stretch> stretches;
    const int count = int(rows.size());
    for (int x = int(least); x < width - int(least); ++x) {
        int first = 0, both = 0;
        double leftEnd = -none, rightStart = none;
        for (int r = 0; r <= count; ++r) {
            if (r < count && !rows[r].covered[x]) {
                const Row& row = rows[r];
                if (row.leftEnd[x] > -none && row.rightStart[x] < none)
                    ++both;
                leftEnd = std::max(leftEnd, row.leftEnd[x]);
                rightStart = std::min(rightStart, row.rightStart[x]);
                continue;
            }
            if (both >= 5 && rightStart - leftEnd >= band) {
                Stretch& s = stretches[(long long)first << 32 | r];
                if (rightStart - leftEnd > s.wide)
                    s = Stretch{first, r, (leftEnd + rightStart) / 2, rightStart - leftEnd, both};
            }
            first = r + 1;
            both = 0;
            leftEnd = -none;
            rightStart = none;
        }
    }
    if (stretches.isEmpty() && !carried)
        return read;
    // A box's or a column's lines: each side four lines' height across, at
    // least three words in two rows on the narrower side (no table's
    // numbers, no list's marks), the lines right of the gutter starting at
    // one edge.
    struct Region {
        Stretch stretch;
        bool columns = false;
        bool leftFirst = true;
    };
    QList<Region> regions;
    // The usual step from one row down to the next.
    std::vector<double> steps;
    for (size_t r = 1; r < rows.size(); ++r)
        steps.push_back(rows[r].baseline - rows[r - 1].baseline);
    std::nth_element(steps.begin(), steps.begin() + qsizetype(steps.size() / 2), steps.end());
    const double usualStep = steps.empty() ? line : steps[steps.size() / 2];
    for (Stretch s : std::as_const(stretches)) {
        // Past the last row with lines on both sides, the stretch ends
        // where a wider step leads to text below the columns (a heading
        // after them) rather than to a longer column's last lines.
        int lastBoth = s.end - 1;
        const int at = std::clamp(int(s.gutter), 0, width - 1);
        while (lastBoth > s.first && !(rows[lastBoth].leftEnd[at] > -none && rows[lastBoth].rightStart[at] < none))
            --lastBoth;
        for (int r = lastBoth + 1; r < s.end; ++r) {
            if (rows[r].baseline - rows[r - 1].baseline > 1.5 * usualStep) {
                s.end = r;
                break;
            }
        }
        double leftmost = none, rightmost = -none;
        int leftWords = 0, rightWords = 0, leftRows = 0, rightRows = 0;
        QHash<long, int> starts;
        for (int r = s.first; r < s.end; ++r) {
            const Row& row = rows[r];
            int left = 0, right = 0;
            for (const qsizetype i : row.words)
                (words[i].box.center().x() - from < s.gutter ? left : right) += 1;
            leftWords += left;
            rightWords += right;
            leftRows += left > 0;
            rightRows += right > 0;
            if (left > 0)
                leftmost = std::min(leftmost, row.left);
            if (right > 0) {
                rightmost = std::max(rightmost, row.right);
                ++starts[std::lround(row.rightStart[std::clamp(int(s.gutter), 0, width - 1)])];
            }
        }
        int atEdge = 0;
        for (auto it = starts.cbegin(); it != starts.cend(); ++it)
            atEdge = std::max(atEdge, it.value() + starts.value(it.key() - 1) + starts.value(it.key() + 1));
        const double leftWidth = s.gutter - leftmost, rightWidth = rightmost - s.gutter;
        const bool narrowLeft = leftWidth < rightWidth;
        const int narrowWords = narrowLeft ? leftWords : rightWords;
        const int narrowRows = narrowLeft ? leftRows : rightRows;
        if (leftWidth < least || rightWidth < least || 10 * atEdge < 7 * rightRows || 2 * narrowWords < 3 * narrowRows)
            continue;
        const bool columns = std::min(leftWidth, rightWidth) >= 0.6 * std::max(leftWidth, rightWidth);
        regions.append(Region{s, columns, columns || !narrowLeft});
    }
    // A box that reached the foot of the page before goes on in the rows
    // at this page's top (under a running head) that leave its gutter free,
    // its lines starting at its edge, however few.
    if (carried) {
        const int at = int(std::lround(carried->gutter - from));
        int first = 0;
        while (first < count && first < 3 && at >= 0 && at < width && rows[first].covered[at])
            ++first;
        int end = first, atEdge = 0, right = 0;
        while (at >= 0 && at < width && end < count && !rows[end].covered[at]) {
            if (rows[end].rightStart[at] < none) {
                ++right;
                atEdge += std::abs(rows[end].rightStart[at] + from - carried->edge) <= 2;
            }
            ++end;
        }
        if (right > 0 && atEdge == right)
            regions.append(Region{Stretch{first, end, double(at), 0, 0}, false, true});
    }
    // The stretches with most rows on both sides first, then the longest
    // (a narrower gutter that runs on past a box's foot), then the widest
    // gutter; none shares a row with one taken before.
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
        const int aRows = a.stretch.end - a.stretch.first, bRows = b.stretch.end - b.stretch.first;
        return std::tie(b.stretch.both, bRows, b.stretch.wide, a.stretch.first)
            < std::tie(a.stretch.both, aRows, a.stretch.wide, b.stretch.first);
    });
    std::vector<int> regionOfRow(rows.size(), -1);
    QList<Region> taken;
    for (const Region& region : std::as_const(regions)) {
        if (std::any_of(regionOfRow.begin() + region.stretch.first, regionOfRow.begin() + region.stretch.end,
                        [](int taken) { return taken >= 0; }))
            continue;
        std::fill(regionOfRow.begin() + region.stretch.first, regionOfRow.begin() + region.stretch.end, int(taken.size()));
        taken.append(region);
    }
    if (taken.isEmpty())
        return read;
    // A box on the right that runs to the page's last rows.
    for (const Region& region : std::as_const(taken)) {
        if (region.columns || !region.leftFirst || region.stretch.end < count - 1)
            continue;
        const int at = std::clamp(int(region.stretch.gutter), 0, width - 1);
        double edge = none;
        for (int r = region.stretch.first; r < region.stretch.end; ++r)
            edge = std::min(edge, rows[r].rightStart[at]);
        carry = BoxEdge{from + at, from + edge};
    }
    std::vector<int> rowOfWord(words.size());
    for (int r = 0; r < count; ++r) {
        for (const qsizetype i : rows[r].words)
            rowOfWord[i] = r;
    }
    read.words.clear();
    read.aside.clear();
    std::vector<char> written(taken.size(), 0);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const int region = regionOfRow[rowOfWord[i]];
        if (region < 0) {
            read.words.append(words[i]);
            read.aside.append(false);
            continue;
        }
        if (written[region])
            continue;
        written[region] = 1;
        const Region& r = taken[region];
        for (const bool firstSide : {true, false}) {
            for (int row = r.stretch.first; row < r.stretch.end; ++row) {
                for (const qsizetype k : rows[row].words) {
                    const bool left = words[k].box.center().x() - from < r.stretch.gutter;
                    if ((left == r.leftFirst) != firstSide)
                        continue;
                    read.words.append(words[k]);
                    read.aside.append(!firstSide && !r.columns);
                }
            }
        }
    }
    return read;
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

// A list's mark: a bullet, a dash or an item's number.
bool isItemMark(const QString& text)
{
    static const QRegularExpression mark(QStringLiteral("^([•▪◦‣●○■□◆◇▸►➢✓✔–-]|\\d{1,2}[.)])$"));
    return text.size() <= 3 && mark.match(text).hasMatch();
}

// A list's mark the engine gives as a line of its own, apart from its
// item's words (set on another baseline, or drawn before or after them),
// goes to the start of the line it stands beside: the nearest one on its
// right whose height holds the mark's middle.
void attachItemMarks(QList<Line>& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].box || !isItemMark(lines[i].text))
            continue;
        const QRectF mark = *lines[i].box;
        qsizetype beside = -1;
        for (qsizetype j = 0; j < lines.size(); ++j) {
            const std::optional<QRectF>& box = lines[j].box;
            if (j == i || !box || lines[j].text.isEmpty() || isItemMark(lines[j].text))
                continue;
            const double reach = 4 * std::max(mark.height(), box->height());
            if (box->left() < mark.right() - 1 || box->left() - mark.right() > reach || mark.center().y() < box->top()
                || mark.center().y() > box->bottom())
                continue;
            if (beside < 0 || box->left() < lines[beside].box->left())
                beside = j;
        }
        if (beside < 0)
            continue;
        lines[beside].text = lines[i].text + QLatin1Char(' ') + lines[beside].text;
        lines[beside].lead = 0;
        lines.removeAt(i);
        if (beside > i)
            --beside;
        i = std::min(i, beside) - 1;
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

namespace {

// The edges many of a page's lines share (to the point), lowest first. An
// edge a little right of a busier one is where its indented lines start,
// not a column's edge of its own.
QList<double> sharedEdges(const QList<double>& edges, double indentReach)
{
    QHash<long, int> counts;
    for (const double edge : edges)
        ++counts[std::lround(edge)];
    const int least = std::max(3, int(std::ceil(0.15 * double(edges.size()))));
    QList<std::pair<long, int>> busy;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int near = it.value() + counts.value(it.key() - 1) + counts.value(it.key() + 1);
        // The busiest point of a run of neighbours stands for it.
        if (near >= least && it.value() >= counts.value(it.key() - 1) && it.value() > counts.value(it.key() + 1))
            busy.append({it.key(), near});
    }
    std::sort(busy.begin(), busy.end());
    QList<double> shared;
    for (qsizetype i = 0; i < busy.size(); ++i) {
        const bool indent = std::any_of(busy.cbegin(), busy.cbegin() + i, [&](const std::pair<long, int>& other) {
            return busy[i].first - other.first <= indentReach && other.second >= busy[i].second;
        });
        if (!indent)
            shared.append(double(busy[i].first));
    }
    return shared;
}

// The widest first-line indent: four ems of 12-point type.
constexpr double kIndentReach = 48;

bool counts(const Line& line)
{
    return !line.text.isEmpty() && line.box && !line.footnote && line.size > 0;
}

// Whether the line begins with a mark a typesetter may hang in the margin.
bool hangsOut(const Line& line)
{
    static const QString marks = QStringLiteral("“‘\"'«»„‚(—–-");
    return marks.contains(line.text.front());
}

} // namespace

void markIndents(Pages& pages)
{
    // The text's lines in reading order with their insets; none for a line
    // outside the page's edges, and a break (nullptr) for an empty line.
    struct Inset {
        Line* line = nullptr;
        std::optional<double> inset;
        bool ragged = false; // on a page set flush left only
    };
    QList<Inset> text;
    for (QList<Line>& page : pages) {
        QList<double> lefts;
        QList<double> rights;
        for (const Line& line : page) {
            if (counts(line)) {
                lefts.append(line.box->left());
                rights.append(line.box->right());
            }
        }
        const QList<double> leftEdges = sharedEdges(lefts, kIndentReach);
        // Set flush on both sides: prose. Flush left only, prose where most
        // lines start at an edge; verse and code set in every other line do not.
        const QList<double> rightEdges = sharedEdges(rights, 0);
        const qsizetype atRight = std::count_if(rights.cbegin(), rights.cend(), [&](double right) {
            return std::any_of(rightEdges.cbegin(), rightEdges.cend(), [right](double e) { return std::abs(e - right) <= 1.5; });
        });
        // A third of the lines at one right edge: the few full lines of a
        // ragged page (a print's head and foot) do not make it justified.
        const bool justified = 3 * atRight >= rights.size();
        const qsizetype atEdges = std::count_if(lefts.cbegin(), lefts.cend(), [&](double left) {
            return std::any_of(leftEdges.cbegin(), leftEdges.cend(), [left](double e) { return std::abs(e - left) <= 1.5; });
        });
        const bool prose = justified || 3 * atEdges >= 2 * lefts.size();
        for (Line& line : page) {
            if (line.text.isEmpty()) {
                text.append(Inset{});
                continue;
            }
            if (!counts(line))
                continue;
            // A mark hung out in the margin (a quotation mark, a dash) puts
            // the line's start that far left of its column's edge.
            const double left = line.box->left() + (hangsOut(line) ? line.size / 2 : 0);
            const auto edge = std::find_if(leftEdges.crbegin(), leftEdges.crend(), [left](double e) { return e <= left + 1.5; });
            std::optional<double> inset;
            if (prose && edge != leftEdges.crend())
                inset = std::max(0.0, line.box->left() - *edge);
            line.flushLeft = !justified;
            text.append({&line, inset, !justified});
        }
    }
    const auto alike = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a && b && std::abs(*a - *b) <= 1;
    };
    static const QRegularExpression entryLabel(QStringLiteral("^(\\[\\w{1,8}\\]|\\d{1,3}\\.)\\s"));
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?:;\"”’)\\]—]\\S{0,3}$"));
    for (qsizetype i = 1; i < text.size(); ++i) {
        const auto& [line, inset, ragged] = text[i];
        const auto& [before, insetBefore, raggedBefore] = text[i - 1];
        if (!line || !inset || !before || !insetBefore)
            continue;
        // The next entry of a list set with hanging indents, its label out.
        if (*inset + 1.5 < *insetBefore && entryLabel.match(line->text).hasMatch()) {
            line->indented = true;
            continue;
        }
        if (*inset <= 1.5 || *inset > kIndentReach)
            continue;
        // A run of lines set in alike (a block quotation, a list's or a
        // reference's hanging lines) is no run of paragraphs: the other
        // rules divide it.
        const bool alikeAfter = i + 1 < text.size() && text[i + 1].line && alike(inset, text[i + 1].inset);
        if (alike(inset, insetBefore) || alikeAfter)
            continue;
        // A word broken at the line's end goes on; so does an entry set
        // with a hanging indent, its label out and the rest in.
        if (before->text.endsWith(u'-') || (*insetBefore < *inset && entryLabel.match(before->text).hasMatch()))
            continue;
        // Flush left, where short lines are no sign of an end: the line
        // before ends a sentence.
        if (ragged && !sentenceEnd.match(before->text).hasMatch())
            continue;
        line->indented = true;
    }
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
