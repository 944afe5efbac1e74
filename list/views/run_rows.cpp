/*
 * Measures and paints the header that stands above a run of rows, and the inset and thin rule of
 * the rows below it. For the header, layoutOf gives the fonts, the shared ascent and descent and
 * the height, and paint works out the horizontal places itself. Both depend on the same header
 * values, so a row must be measured again when its scale, open state or second line changes. The
 * body functions are independent of that layout and work on the row's rectangle as given.
 */
#include "list/views/run_rows.h"

#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace quillmar {

namespace {

constexpr qreal sideMargin = 18;
constexpr qreal topMargin = 18;
constexpr qreal bottomMargin = 4;
constexpr qreal runChevronFrame = 10;
constexpr qreal titleSpacing = 6;
constexpr qreal runMinimumGap = 8;
constexpr qreal runLineSpacing = 3;

struct RunLayout {
    QFont chevronFont;
    QFont titleFont;
    QFont countFont;
    qreal ascent = 0; // of the title row, which aligns on its first baseline
    qreal descent = 0;
    bool showsLine = false;
    qreal height = 0;
};

RunLayout layoutOf(const RunHeader& header)
{
    const double s = header.listScale;
    RunLayout layout;
    layout.chevronFont = systemFont(9 * s, QFont::DemiBold);
    layout.titleFont = systemFont(12.5 * s, QFont::DemiBold);
    layout.countFont = systemFont(11.5 * s);
    const QFontMetricsF title(layout.titleFont);
    const QFontMetricsF count(layout.countFont);
    // Title and count share one baseline, so the tallest ascent and the deepest descent are taken
    // separately; neither font is cut off.
    layout.ascent = qMax(title.ascent(), count.ascent());
    layout.descent = qMax(title.descent(), count.descent());
    layout.showsLine = !header.open && header.line.has_value();
    layout.height = topMargin + layout.ascent + layout.descent + bottomMargin;
    if (layout.showsLine)
        layout.height += runLineSpacing + count.height();
    return layout;
}

} // namespace

int RunHeaderPainter::height(const RunHeader& header, int)
{
    return qCeil(layoutOf(header).height);
}

void RunHeaderPainter::paint(QPainter& painter, const QRect& rect, const RunHeader& header, const RowLook& look)
{
    const RunLayout layout = layoutOf(header);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled before the translate, because rect is in the caller's coordinates; afterwards the
    // row's top left is the origin.
    painter.fillRect(rect, look.color(colors::windowBackground));
    painter.translate(rect.topLeft());

    const QColor ink = look.color(colors::ink);
    const QColor faint = look.color(colors::faint);
    const qreal baseline = topMargin + layout.ascent;
    const qreal right = rect.width() - sideMargin;
    qreal x = sideMargin;

    const QFontMetricsF titleMetrics(layout.titleFont);
    // A run that cannot fold starts its title at 18; with a chevron it starts at 18 + 10 + 6 = 34.
    if (header.canToggle) {
        const qreal size = 9 * header.listScale;
        const QPointF centre(x + runChevronFrame / 2, baseline - titleMetrics.capHeight() / 2);
        const double turn = header.openAmount.value_or(header.open ? 1.0 : 0.0);
        painter.save();
        painter.translate(centre);
        painter.rotate(90 * turn);
        drawSymbol(painter, QRectF(-size / 2, -size / 2, size, size), QStringLiteral("chevron.right"),
                   header.hovering ? ink : look.color(colors::dim), QFont::DemiBold);
        painter.restore();
        x += runChevronFrame + titleSpacing;
    }

    // The count keeps its room; the title gives way and ends in "…".
    const QFontMetricsF countMetrics(layout.countFont);
    const QString separator = QStringLiteral(" · ");
    qreal countWidth = 0;
    // The new arrivals are measured and drawn only as part of the count, so fresh without count
    // shows nothing.
    if (header.count) {
        countWidth = countMetrics.horizontalAdvance(*header.count);
        if (header.fresh)
            countWidth += countMetrics.horizontalAdvance(separator + *header.fresh);
    }
    // In a header 300 wide with a chevron and a count 52 wide, the title gets 282 - 34 - 8 - 52 =
    // 188. A negative room is treated as 0 by elidedLine.
    const qreal titleRoom = right - x - (header.count ? runMinimumGap + countWidth : 0);
    painter.setFont(layout.titleFont);
    painter.setPen(ink);
    painter.drawText(QPointF(x, baseline), elidedLine(header.title, layout.titleFont, titleRoom));

    if (header.count) {
        painter.setFont(layout.countFont);
        // The whole text ends at the right margin and is drawn in pieces from its left end,
        // because the new arrivals need a different pen.
        qreal cx = right - countWidth;
        painter.setPen(faint);
        painter.drawText(QPointF(cx, baseline), *header.count);
        if (header.fresh) {
            cx += countMetrics.horizontalAdvance(*header.count);
            painter.drawText(QPointF(cx, baseline), separator);
            cx += countMetrics.horizontalAdvance(separator);
            painter.setPen(look.accentColor());
            painter.drawText(QPointF(cx, baseline), *header.fresh);
        }
    }

    if (layout.showsLine) {
        // The same start as the title, so the two line up with or without a chevron.
        const qreal lineX = sideMargin + (header.canToggle ? runChevronFrame + titleSpacing : 0);
        const qreal top = baseline + layout.descent + runLineSpacing;
        painter.setFont(layout.countFont);
        painter.setPen(faint);
        painter.drawText(QPointF(lineX, top + countMetrics.ascent()),
                         elidedLine(*header.line, layout.countFont, right - lineX));
    }
    painter.restore();
}

QRect RunBodyPainter::contentRect(const QRect& rowRect)
{
    return rowRect.adjusted(14, 0, 0, 0);
}

void RunBodyPainter::paintRule(QPainter& painter, const QRect& rowRect, bool firstInRun, bool lastInRun,
                               const RowLook& look)
{
    // Middle rows draw the rule over their full height, so the pieces of adjoining rows meet. A
    // run of one row is shortened at both ends: a height of 40 leaves 32.
    const QRectF rule(rowRect.left() + 21, rowRect.top() + (firstInRun ? 4 : 0), 1,
                      rowRect.height() - (firstInRun ? 4 : 0) - (lastInRun ? 4 : 0));
    // A lone row of 8 or less has nothing left after both cuts.
    if (rule.height() > 0)
        painter.fillRect(rule, look.color(colors::rule));
}

} // namespace quillmar
