#pragma once

// Sizes and paints one row of the flat list by handing it to its row
// painter. The field rows (search, add-link) are widgets laid over their
// place: the delegate only reserves their height.

#include "list/list_rows.h"
#include "list/views/daily_row.h"
#include "list/views/highlight_rows.h"
#include "list/views/pending_row.h"
#include "list/views/publication_header_row.h"
#include "list/views/row_look.h"
#include "list/views/run_rows.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QRect>

#include <optional>

class QPainter;

namespace quillmar {

// What every row of one frame shares.
struct RowContext {
    double listScale = 1.0;
    double wordsPerMinute = 0;
    QDateTime now;
    RowLook look;
    int hoveredRow = -1;
    std::optional<PendingAction> hoveredAction; // on the hovered failed save
    int addLinkHeight = 0;                       // the add-link row's widget, as laid out
    // The passage the reader was sent to, in the selected article.
    std::optional<QString> selection;
    std::optional<QString> jumpTo;
    // Publication headers and the Daily shelf: the header whose popover is
    // open, the drop line's header, and the spinner's turn.
    std::optional<QString> latestOpen;   // a header's key
    std::optional<QString> dropTarget;   // a publication's name
    double spinnerPhase = 0;
    // The chevrons turning, by row key: how open each is now (0..1).
    QHash<QString, double> turning;
    // The selection moving from some rows to others (row keys: an article
    // may show both in the shelf and in the list), and how far it has come
    // (0..1); at rest a selected row is fully selected.
    QSet<QString> selectionLeaving;
    QSet<QString> selectionArriving;
    double selectionAmount = 1;
    // Progress rings moving to a new reading, by article id: fill and
    // check-mark strength now.
    QHash<QString, std::pair<double, double>> rings;

    // How selected the row of `key` is painted, when a selection is moving.
    std::optional<double> selectionOf(const ListRow& row) const;
    // How open a header's chevron is while it turns; none at rest.
    std::optional<double> turnOf(const ListRow& row) const;
};

class ListRowDelegate {
public:
    static constexpr int kSearchRowHeight = 50;
    // A guess for a row not yet in view, by kind; replaced once it is sized.
    static int estimatedHeight(const ListRow& row, const RowContext& context);
    // `snippet` is what rowSnippet gives the row, made by the view only for
    // the rows it sizes and paints.
    static int height(const ListRow& row, const std::optional<QString>& snippet, int width,
                      const RowContext& context);
    // `index` is the row's place in the list (for hover).
    static void paint(QPainter& painter, const QRect& rect, const ListRow& row,
                      const std::optional<QString>& snippet, int index, const RowContext& context);

    static PendingRow pendingRow(const ListRow& row, const RowContext& context, int index);
    static RunHeader runHeader(const ListRow& row, const RowContext& context, int index);
    static HighlightRow highlightRow(const ListRow& row, const RowContext& context, int index);
    static HighlightSection highlightSection(const ListRow& row, const RowContext& context);
    static PublicationHeader publicationHeader(const ListRow& row, const RowContext& context, int index);
    static DailyRow dailyRow(const ListRow& row, const RowContext& context, int index);
    // The part of the row the row's own painter draws in (a run's rows stand in).
    static QRect contentRect(const ListRow& row, const QRect& rect);
};

} // namespace quillmar
