/*
 * Lays out and paints the row of a save that failed, and finds which of its buttons lies under a
 * point. height, buttons and paint each build a fresh PendingLayout through layoutOf, and actionAt
 * goes through buttons, so no layout is kept between calls. The hit areas match the drawn titles
 * only when the same row and width are passed to each. Positions are in the row's own coordinates,
 * and paint moves the painter's origin to the row's top left before using them.
 */
#include "list/views/pending_row.h"

#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace quillmar {

namespace {

constexpr qreal pendingSideInset = 18;
constexpr qreal verticalInset = 10;
constexpr qreal pendingMarkSpacing = 8;
constexpr qreal lineSpacing = 3;
constexpr qreal buttonSpacing = 10;
// Rows' default text size, which the state mark takes.
constexpr qreal bodySize = 13;

struct PendingLayout {
    qreal markSize = 0;
    qreal textX = 0;
    QFont nameFont;
    QString name;
    TextBlock status;
    QFont buttonFont;
    qreal nameTop = 0;
    qreal statusTop = 0;
    qreal buttonsTop = 0;
    QList<PendingRowPainter::Button> buttons;
    qreal height = 0;
};

PendingLayout layoutOf(const PendingRow& row, qreal width)
{
    const double s = row.listScale;
    PendingLayout layout;
    layout.markSize = bodySize * s;
    layout.textX = pendingSideInset + layout.markSize + pendingMarkSpacing;
    // At scale 1 the text starts at 18 + 13 + 8 = 39, so a row 300 wide leaves 300 - 18 - 39 =
    // 243. The floor of 1 keeps the width positive in a very narrow row.
    const qreal textWidth = qMax<qreal>(1, width - pendingSideInset - layout.textX);
    layout.nameFont = systemFont(13 * s);
    layout.name = elidedLine(pendingNameLine(row.pending), layout.nameFont, textWidth);
    layout.status = TextBlock(row.pending.error.value_or(QString()), systemFont(11.5 * s), textWidth, 2);
    layout.buttonFont = systemFont(11.5 * s);

    layout.nameTop = verticalInset;
    qreal y = layout.nameTop + QFontMetricsF(layout.nameFont).height();
    // Without failure text statusTop stays 0 and the block has no lines to draw, so the buttons
    // move up to just under the name.
    if (!layout.status.isEmpty()) {
        layout.statusTop = y + lineSpacing;
        y = layout.statusTop + layout.status.height();
    }
    layout.buttonsTop = y + lineSpacing;
    const QFontMetricsF buttonMetrics(layout.buttonFont);
    qreal x = layout.textX;
    for (PendingAction action : pendingActions(row.pending)) {
        const qreal w = buttonMetrics.horizontalAdvance(pendingActionTitle(action));
        layout.buttons.append({action, QRectF(x, layout.buttonsTop, w, buttonMetrics.height())});
        // The gap must stay wider than the 3 points actionAt adds on each side of a title: 10 - 3
        // - 3 leaves 4 between neighbours, so a point matches one button at most.
        x += w + buttonSpacing;
    }
    layout.height = layout.buttonsTop + buttonMetrics.height() + verticalInset;
    return layout;
}

} // namespace

int PendingRowPainter::height(const PendingRow& row, int width)
{
    return qCeil(layoutOf(row, width).height);
}

QList<PendingRowPainter::Button> PendingRowPainter::buttons(const PendingRow& row, int width)
{
    return layoutOf(row, width).buttons;
}

std::optional<PendingAction> PendingRowPainter::actionAt(const PendingRow& row, int width, const QPoint& point)
{
    // A little room around each title, as small text is hard to hit.
    for (const Button& button : buttons(row, width))
        if (button.rect.adjusted(-3, -3, 3, 3).contains(point))
            return button.action;
    return std::nullopt;
}

void PendingRowPainter::paint(QPainter& painter, const QRect& rect, const PendingRow& row, const RowLook& look)
{
    const PendingLayout layout = layoutOf(row, rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const QColor ink = look.color(colors::ink);
    const QColor dim = look.color(colors::dim);

    // The mark sits on the name's first line, as the row aligns on it.
    const QFontMetricsF nameMetrics(layout.nameFont);
    // Half the capital height above the baseline: with ascent 12 and capital height 9, the
    // baseline is at 22 and the middle at 17.5.
    const qreal nameMiddle = layout.nameTop + nameMetrics.ascent() - nameMetrics.capHeight() / 2;
    drawSymbol(painter, QRectF(pendingSideInset, nameMiddle - layout.markSize / 2, layout.markSize, layout.markSize),
               QStringLiteral("exclamationmark.circle"), dim);

    painter.setFont(layout.nameFont);
    painter.setPen(ink);
    painter.drawText(QPointF(layout.textX, layout.nameTop + nameMetrics.ascent()), layout.name);
    layout.status.draw(painter, QPointF(layout.textX, layout.statusTop), dim);

    QFont buttonFont = layout.buttonFont;
    const QFontMetricsF buttonMetrics(buttonFont);
    for (const PendingRowPainter::Button& button : layout.buttons) {
        // An empty hovered equals no action, so no title is underlined then. The flag is set anew
        // for each button because the loop shares one font.
        buttonFont.setUnderline(row.hovered == button.action);
        painter.setFont(buttonFont);
        painter.setPen(look.accentColor());
        painter.drawText(QPointF(button.rect.left(), button.rect.top() + buttonMetrics.ascent()),
                         pendingActionTitle(button.action));
    }
    painter.restore();
}

} // namespace quillmar
