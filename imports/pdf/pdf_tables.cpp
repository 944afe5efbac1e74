#include "imports/pdf/pdf_tables.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace quillmar::PDFImport {
namespace {

// A cell holds a name, a number, a few words; a line of prose holds more.
constexpr int kCellWords = 5;
constexpr int kLeastColumns = 3;
constexpr int kLeastRows = 3;

struct Cell {
    double left = 0, right = 0;
    QList<qsizetype> words;
};

struct Row {
    double baseline = 0;
    double height = 0; // the median of its words'
    QList<Cell> cells;
};

} // namespace

QList<int> tableColumns(const QList<PDFWord>& words)
{
    QList<int> column(words.size(), -1);
    if (words.size() < kLeastColumns * kLeastRows
        || std::any_of(words.cbegin(), words.cend(), [](const PDFWord& w) { return w.rotation != 0; }))
        return column;
    // The rows by baseline, top first (the engine's boxes grow downwards):
    // the words of one type on one line share theirs.
    std::vector<qsizetype> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return words[a].box.bottom() < words[b].box.bottom(); });
    std::vector<Row> rows;
    std::vector<qsizetype> open;
    const auto closeRow = [&] {
        if (open.empty())
            return;
        std::sort(open.begin(), open.end(), [&](qsizetype a, qsizetype b) { return words[a].box.left() < words[b].box.left(); });
        std::vector<double> heights;
        for (const qsizetype i : open)
            heights.push_back(words[i].box.height());
        std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
        Row row;
        row.baseline = words[open.front()].box.bottom();
        row.height = heights[heights.size() / 2];
        for (const qsizetype i : open) {
            const QRectF& b = words[i].box;
            // More than a line's height of space parts two cells; a word's
            // space, or a justified line's, is less.
            if (row.cells.isEmpty() || b.left() - row.cells.last().right > row.height) {
                row.cells.append(Cell{b.left(), b.right(), {}});
            }
            Cell& cell = row.cells.last();
            cell.right = std::max(cell.right, b.right());
            cell.words.append(i);
        }
        rows.push_back(std::move(row));
        open.clear();
    };
    for (const qsizetype i : order) {
        if (!open.empty()) {
            const PDFWord& first = words[open.front()];
            const double slack = 0.3 * std::min(first.box.height(), words[i].box.height());
            if (words[i].box.bottom() - first.box.bottom() > slack)
                closeRow();
        }
        open.push_back(i);
    }
    closeRow();

    const auto isCandidate = [](const Row& row) {
        return row.cells.size() >= kLeastColumns && std::all_of(row.cells.cbegin(), row.cells.cend(), [](const Cell& c) {
                   return c.words.size() <= kCellWords;
               });
    };
    // The columns of a run of rows: the spans the cells cover across,
    // overlapping spans made one. Nothing where a row has two cells under
    // one column (prose, whose spaces do not line up) or too few columns.
    const auto columnsOf = [](const std::vector<Row>& all, size_t first, size_t end) -> std::optional<QList<std::pair<double, double>>> {
        QList<std::pair<double, double>> spans;
        for (size_t r = first; r < end; ++r) {
            for (const Cell& cell : all[r].cells)
                spans.append({cell.left, cell.right});
        }
        std::sort(spans.begin(), spans.end());
        QList<std::pair<double, double>> merged;
        for (const auto& span : std::as_const(spans)) {
            if (!merged.isEmpty() && span.first <= merged.last().second)
                merged.last().second = std::max(merged.last().second, span.second);
            else
                merged.append(span);
        }
        if (merged.size() < kLeastColumns)
            return std::nullopt;
        for (size_t r = first; r < end; ++r) {
            int last = -1;
            for (const Cell& cell : all[r].cells) {
                int at = 0;
                while (at < merged.size() && merged[at].second < cell.left)
                    ++at;
                if (at <= last)
                    return std::nullopt;
                last = at;
            }
        }
        return merged;
    };
    size_t r = 0;
    while (r < rows.size()) {
        if (!isCandidate(rows[r])) {
            ++r;
            continue;
        }
        // Rows of cells one under the other, a line's step or two apart.
        size_t end = r + 1;
        while (end < rows.size() && isCandidate(rows[end])
               && rows[end].baseline - rows[end - 1].baseline <= 2.5 * std::max(rows[end].height, rows[end - 1].height))
            ++end;
        if (end - r >= size_t(kLeastRows)) {
            if (const auto columns = columnsOf(rows, r, end)) {
                for (size_t k = r; k < end; ++k) {
                    for (const Cell& cell : rows[k].cells) {
                        int at = 0;
                        while (at < columns->size() && (*columns)[at].second < cell.left)
                            ++at;
                        for (const qsizetype i : cell.words)
                            column[i] = at;
                    }
                }
            }
        }
        r = end;
    }
    return column;
}

} // namespace quillmar::PDFImport
