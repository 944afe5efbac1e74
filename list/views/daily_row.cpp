/*
 * Sizes and paints a daily row: title, optional summary, and a details line that a mark may lead.
 * layoutOf places the text for both height and paint, which must be given the same width to agree.
 * The selection amount moves the card's edges, the text and the card's strength together, while
 * the selected flag decides the line width. Painting goes from back to front: hover fill, shadows,
 * card, then text.
 */
#include "list/views/daily_row.h"

#include "list/views/progress_ring.h"
#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quillmar {
namespace {

constexpr qreal outerSpace = 1;
constexpr qreal vertical = 11;
constexpr qreal stackSpacing = 5;
constexpr qreal detailSpacing = 6;
constexpr DynamicColor hoverBackground{{"DBDCE1", "272019"}, HexPair{"F6F6F8", "2E261E"}};

struct DailyLayout {
    QRectF card;
    qreal textX = 0;
    qreal textWidth = 0;
    TextBlock title;
    TextBlock summary;
    QFont details;
    qreal height = 0;
};

// The amount of a running fade wins over the flag, and is held to 0 to 1, so 1.2 becomes 1.
double selectionOf(const DailyRow& row)
{
    return qBound(0.0, row.selectionAmount.value_or(row.values.selected ? 1.0 : 0.0), 1.0);
}

DailyLayout layoutOf(const DailyRow& row, qreal width)
{
    const double s = row.listScale;
    const bool selected = row.values.selected;
    const double amount = selectionOf(row);
    DailyLayout layout;
    const qreal inset = 6 * amount;
    // The lines break at the padding the row comes to rest with, so its
    // height holds while the card grows or shrinks around them.
    layout.textX = 18 - 6 * amount;
    // At width 320 a selected row breaks its lines at 296 and an unselected one at 284, even in
    // mid-fade.
    layout.textWidth = qMax<qreal>(1, width - 2 * (selected ? 12 : 18));
    layout.title = TextBlock(row.values.item.title, serifFont(14 * s, QFont::Medium), layout.textWidth, 2, 0.5);
    if (!row.values.item.summary.isEmpty())
        layout.summary = TextBlock(row.values.item.summary, systemFont(12 * s), layout.textWidth, 2, 1);
    layout.details = systemFont(11 * s);
    qreal h = vertical + layout.title.height();
    if (!layout.summary.isEmpty())
        h += stackSpacing + layout.summary.height();
    h += stackSpacing + QFontMetricsF(layout.details).height() + vertical;
    // At amount 0 the card spans the row with the text 18 inside it; at 1 it is inset by 6 and the
    // text stands 6 inside.
    layout.card = QRectF(inset, outerSpace, width - 2 * inset, h);
    layout.height = h + 2 * outerSpace;
    return layout;
}

// Needs a painter without a pen, or each layer would gain an outline, and leaves its own brush
// set.
void paintShadow(QPainter& painter, const QRectF& card, qreal opacity, qreal radius, qreal offset)
{
    // A blur by layered rounded rectangles, each a little wider and fainter.
    const int steps = qMax(2, qCeil(radius));
    // Largest first. Radius 9 gives nine layers, reaching from 4.5 down to 0.5 beyond the card;
    // where they overlap, their shares add up to roughly the full opacity.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = radius * i / steps;
        QColor shade(0, 0, 0);
        shade.setAlphaF(float(opacity / steps));
        painter.setBrush(shade);
        painter.drawRoundedRect(card.translated(0, offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                4 + grow / 2, 4 + grow / 2);
    }
}

} // namespace

void paintMiniSpinner(QPainter& painter, const QRectF& box, double phase, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    const qreal radius = qMin(box.width(), box.height()) / 2;
    const int spokes = 12;
    // Phase 0.25 gives lead 3: spoke 3 is the faintest at 0.25, and spoke 2, just behind it, is at
    // full strength. A phase of 1 wraps to 0.
    const int lead = int(phase * spokes) % spokes;
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = color;
        spoke.setAlphaF(float(0.25 + 0.75 * ((i - lead + spokes) % spokes) / (spokes - 1)));
        painter.setPen(QPen(spoke, qMax<qreal>(1, radius / 4), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius));
        painter.rotate(360.0 / spokes);
    }
    painter.restore();
}

int DailyRowPainter::height(const DailyRow& row, int width)
{
    return qCeil(layoutOf(row, width).height);
}

void DailyRowPainter::paint(QPainter& painter, const QRect& rect, const DailyRow& row, const RowLook& look)
{
    const DailyLayout layout = layoutOf(row, rect.width());
    const double s = row.listScale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.setPen(Qt::NoPen);
    const double amount = selectionOf(row);
    // Drawn beneath the card, so hover shows through while the selection fades and is dropped once
    // it is full.
    if (row.hovering && amount < 1) {
        painter.setBrush(look.color(hoverBackground));
        painter.drawRoundedRect(layout.card, 4, 4);
    }
    if (amount > 0) {
        paintShadow(painter, layout.card, 0.07 * amount, 9, 5);
        paintShadow(painter, layout.card, 0.1 * amount, 1.5, 1);
        QColor card = look.color(colors::card);
        card.setAlphaF(float(card.alphaF() * amount));
        painter.setBrush(card);
        painter.drawRoundedRect(layout.card, 4, 4);
    }

    // These steps repeat layoutOf's sums in the same order; a change to one must be made in both.
    qreal y = outerSpace + vertical;
    layout.title.draw(painter, QPointF(layout.textX, y), look.color(colors::ink));
    y += layout.title.height();
    if (!layout.summary.isEmpty()) {
        y += stackSpacing;
        layout.summary.draw(painter, QPointF(layout.textX, y), look.color(colors::dim));
        y += layout.summary.height();
    }
    y += stackSpacing;

    const QFontMetricsF details(layout.details);
    const qreal middle = y + details.height() / 2;
    qreal x = layout.textX;
    const QColor accent = look.accentColor();
    const DailyMark mark = dailyMark(row.values);
    // Symbols scale with the text; the spinner's 10 and the ring's 9 do not.
    const qreal markSize = 9 * s;
    switch (mark) {
    case DailyMark::progress:
        paintMiniSpinner(painter, QRectF(x, middle - 5, 10, 10), row.spinnerPhase, look.color(colors::dim));
        x += 10 + detailSpacing;
        break;
    case DailyMark::ring:
        // Reads the article without a check, so dailyMark may answer ring only for a row that has
        // one.
        paintProgressRing(painter, QRectF(x, middle - 4.5, 9, 9), row.values.article->progress,
                          row.values.article->isRead(), 1.5, look);
        x += 9 + detailSpacing;
        break;
    case DailyMark::checkmark:
        drawSymbol(painter, QRectF(x, middle - markSize / 2, markSize, markSize), QStringLiteral("checkmark"), accent,
                   QFont::DemiBold);
        x += markSize + detailSpacing;
        break;
    case DailyMark::praised:
        drawSymbol(painter, QRectF(x, middle - markSize / 2, markSize, markSize), QStringLiteral("hand.thumbsup.fill"),
                   accent);
        x += markSize + detailSpacing;
        break;
    case DailyMark::none:
        break;
    }
    painter.setFont(layout.details);
    painter.setPen(look.color(colors::faint));
    // At width 320, unselected and with a ring, x is 18 + 15 = 33 and the details may take 302 -
    // 33 = 269 before they are elided.
    painter.drawText(QPointF(x, y + details.ascent()),
                     elidedLine(dailyDetails(row.values, row.wordsPerMinute), layout.details,
                                layout.textX + layout.textWidth - x));
    painter.restore();
}

} // namespace quillmar
