#include "imports/pdf/pdf_columns.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace quillmar::PDFImport {

double overlapShare(const QRectF& a, const QRectF& b, int rotation)
{
    const bool across = rotation % 2 == 0;
    const double a0 = across ? a.top() : a.left(), a1 = across ? a.bottom() : a.right();
    const double b0 = across ? b.top() : b.left(), b1 = across ? b.bottom() : b.right();
    const double thinner = std::min(a1 - a0, b1 - b0);
    return thinner > 0 ? std::max(0.0, std::min(a1, b1) - std::max(a0, b0)) / thinner : 0;
}

namespace {

// A framed box set inside a column beside a paragraph, whose lines run
// short of it: rows that stand in the box alone (off the text's baselines,
// in from the column's edge), starting at the box's one left edge, with
// lines of the text between them that end before it. The box's words of
// the given ones (the column's, in reading order) are marked; where the
// box's first or last row shares a baseline with the text, its words from
// the box's edge on are the box's.
QList<bool> framedBox(const QList<PDFWord>& words, const QList<qsizetype>& column)
{
    QList<bool> box(column.size(), false);
    if (column.size() < 20)
        return box;
    struct Row {
        QList<qsizetype> at; // positions in `column`, left to right
        double left = 0, right = 0, baseline = 0, height = 0;
    };
    QList<qsizetype> order(column.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return words[column[a]].box.bottom() < words[column[b]].box.bottom();
    });
    QList<Row> rows;
    for (const qsizetype k : std::as_const(order)) {
        const QRectF& b = words[column[k]].box;
        // The words of one line share its baseline, to a rounding.
        if (rows.isEmpty() || b.bottom() - rows.last().baseline > 0.1 * std::min(b.height(), rows.last().height))
            rows.append(Row{{}, b.left(), b.right(), b.bottom(), b.height()});
        Row& row = rows.last();
        row.at.append(k);
        row.left = std::min(row.left, b.left());
        row.right = std::max(row.right, b.right());
    }
    for (Row& row : rows) {
        std::sort(row.at.begin(), row.at.end(),
                  [&](qsizetype a, qsizetype b) { return words[column[a]].box.left() < words[column[b]].box.left(); });
    }
    std::vector<double> heights;
    double edge = std::numeric_limits<double>::max();
    for (const Row& row : std::as_const(rows)) {
        heights.push_back(row.height);
        edge = std::min(edge, row.left);
    }
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const double line = heights[heights.size() / 2];
    // The first of the row's words that starts at x, past a space from the
    // word before it; -1 where none does.
    const auto startsAt = [&](const Row& row, double x) -> qsizetype {
        for (qsizetype k = 0; k < row.at.size(); ++k) {
            const QRectF& b = words[column[row.at[k]]].box;
            if (std::abs(b.left() - x) <= 1.5)
                return k > 0 && words[column[row.at[k - 1]]].box.right() < x - 1 ? k : -1;
        }
        return -1;
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const double x = rows[r].left;
        if (x <= edge + 3 * line)
            continue;
        // The box's own rows, and the text's that run beside it.
        QList<qsizetype> own{r};
        int beside = 0;
        qsizetype end = r + 1;
        for (; end < rows.size(); ++end) {
            const Row& row = rows[end];
            if (std::abs(row.left - x) <= 1.5)
                own.append(end);
            else if (row.right < x - 1)
                ++beside;
            else
                break;
        }
        if (own.size() < 2 || beside < 2) {
            r = end - 1;
            continue;
        }
        // A row the box shares with the text above its first own row, or
        // below its last.
        QList<std::pair<qsizetype, qsizetype>> shared;
        if (r > 0 && rows[r].baseline - rows[r - 1].baseline < 2 * line) {
            if (const qsizetype k = startsAt(rows[r - 1], x); k > 0)
                shared.append({r - 1, k});
        }
        if (end < rows.size()) {
            if (const qsizetype k = startsAt(rows[end], x); k > 0)
                shared.append({end, k});
        }
        for (const qsizetype o : std::as_const(own)) {
            for (const qsizetype k : std::as_const(rows[o].at))
                box[k] = true;
        }
        for (const auto& [row, from] : std::as_const(shared)) {
            for (qsizetype k = from; k < rows[row].at.size(); ++k)
                box[rows[row].at[k]] = true;
        }
        r = end - 1;
    }
    return box;
}

} // namespace

std::optional<ReadWords> inColumns(const QList<PDFWord>& words, const QRectF& crop)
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
    ReadWords ordered;
    ordered.words.reserve(words.size());
    QList<qsizetype> band;
    // Each column of the band in turn; a box framed in it is read after the
    // text's lines beside it.
    const auto flushBand = [&] {
        std::sort(band.begin(), band.end());
        for (const bool leftSide : {true, false}) {
            QList<qsizetype> side;
            for (const qsizetype i : std::as_const(band)) {
                if ((words[i].box.center().x() < gutter) == leftSide)
                    side.append(i);
            }
            const QList<bool> boxed = framedBox(words, side);
            double boxFoot = std::numeric_limits<double>::lowest();
            QList<qsizetype> held;
            for (qsizetype k = 0; k < side.size(); ++k) {
                if (boxed[k]) {
                    held.append(side[k]);
                    boxFoot = std::max(boxFoot, words[side[k]].box.bottom());
                }
            }
            const auto writeHeld = [&] {
                for (const qsizetype i : std::as_const(held)) {
                    ordered.words.append(words[i]);
                    ordered.aside.append(true);
                }
                held.clear();
            };
            for (qsizetype k = 0; k < side.size(); ++k) {
                if (boxed[k])
                    continue;
                const PDFWord& w = words[side[k]];
                if (!held.isEmpty() && w.box.top() > boxFoot)
                    writeHeld();
                ordered.words.append(w);
                ordered.aside.append(false);
            }
            writeHeld();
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
        for (const qsizetype i : std::as_const(row)) {
            ordered.words.append(words[i]);
            ordered.aside.append(false);
        }
    }
    flushBand();
    return ordered;
}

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

} // namespace quillmar::PDFImport
