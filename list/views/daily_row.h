#pragma once

// `DailyRow`: one suggestion of the Daily shelf: its title, a two-line
// summary and a details line led by its state mark. A view of the values
// the shelf hands it; the list keeps its hover and the spinner's turn.

#include "list/daily_rows.h"
#include "list/views/row_look.h"

#include <QRect>

#include <optional>

class QPainter;

namespace quillmar {

struct DailyRow {
    double listScale = 1.0;
    DailyRowValues values;
    double wordsPerMinute = 0;
    bool hovering = false;
    // The spinner's turn, 0..1, while a save or fetch runs.
    double spinnerPhase = 0;
    // How selected the card is painted while the selection moves (0 to 1):
    // its fill, shadows, inset and padding go part-way. None means at rest.
    std::optional<double> selectionAmount;
};

class DailyRowPainter {
public:
    static int height(const DailyRow& row, int width);
    // The selected row's card casts its two shadows by hand: a delegate
    // paints no graphics effect.
    static void paint(QPainter& painter, const QRect& rect, const DailyRow& row, const RowLook& look);
};

// The platform's smallest indeterminate progress indicator: twelve spokes
// fading round, turned by `phase`.
void paintMiniSpinner(QPainter& painter, const QRectF& box, double phase, const QColor& color);

} // namespace quillmar
