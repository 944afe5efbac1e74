#pragma once

#include "list/row_text.h"
#include "list/views/row_look.h"
#include "store/pending_save.h"

#include <QList>
#include <QRect>

#include <optional>

class QPainter;

namespace quillmar {

// A save that failed: a mark, the site or file name, the failure text (two
// lines at most) and its buttons. The list container runs the actions.
struct PendingRow {
    double listScale = 1.0;
    PendingSave pending;
    // The button under the pointer, drawn underlined.
    std::optional<PendingAction> hovered;
};

class PendingRowPainter {
public:
    static int height(const PendingRow& row, int width);
    static void paint(QPainter& painter, const QRect& rect, const PendingRow& row, const RowLook& look);
    // The button at `point` (in the row's own coordinates), if any.
    static std::optional<PendingAction> actionAt(const PendingRow& row, int width, const QPoint& point);

    struct Button {
        PendingAction action;
        QRectF rect;
    };
    static QList<Button> buttons(const PendingRow& row, int width);
};

} // namespace quillmar
