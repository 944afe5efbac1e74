/*
 * Measures and paints the header of a group of articles, and gives the places of its "Latest"
 * label and followed mark. layoutOf works from the right edge inwards: the trailing item takes its
 * room first, then the marks, and the name is cut to what remains. height, latestRect,
 * followMarkRect and paint each call it again, so they agree only for the same header and width.
 * paint follows the name with the marks by its own running x, which has to advance by the same
 * steps as layoutOf.
 */
#include "list/views/publication_header_row.h"

#include "list/views/text_block.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace quillmar {
namespace {

constexpr qreal leading = 14;
constexpr qreal trailing = 18;
constexpr qreal spacing = 6;
constexpr qreal chevronFrame = 10;
constexpr qreal minimumGap = 8;
constexpr qreal headerLineSpacing = 3;
// Equals leading + chevronFrame + spacing (14 + 10 + 6), which is nameX, so the second line starts
// under the name. Change them together.
constexpr qreal lineInset = 30;

struct Layout {
    QFont name;
    QFont count;
    QFont latest;
    QFont line;
    qreal top = 0;
    qreal ascent = 0;
    qreal descent = 0;
    std::optional<QString> secondLine;
    HeaderTrailing trailingItem = HeaderTrailing::nothing;
    QRectF latestBox;
    QRectF followBox;
    qreal nameX = 0;
    qreal nameRoom = 0;
    qreal height = 0;
};

Layout layoutOf(const PublicationHeader& header, qreal width)
{
    const double s = header.listScale;
    const PublicationHeaderRow& row = header.row;
    Layout layout;
    layout.name = serifFont(13 * s, QFont::Medium);
    layout.count = systemFont(12 * s);
    layout.latest = systemFont(12.5 * s);
    layout.line = systemFont(11.5 * s);
    layout.trailingItem = headerTrailing(row);
    layout.secondLine = headerSecondLine(row, header.wordsPerMinute);
    layout.top = row.open ? 14 : 12;
    const QFontMetricsF name(layout.name);
    const QFontMetricsF latest(layout.latest);
    layout.ascent = name.ascent();
    layout.descent = name.descent();
    qreal lineHeight = name.height();
    // "Latest" needs its text height plus 8, which leaves at least 4 above and below the centred
    // label and can make the line taller than the name.
    if (layout.trailingItem == HeaderTrailing::latest)
        lineHeight = qMax(lineHeight, latest.height() + 8);
    // The name is centred in the line: with a name height of 17 and a line height of 24, it moves
    // down by 3.5.
    const qreal baseline = layout.top + (lineHeight - name.height()) / 2 + layout.ascent;

    // The right limit of the name, moved left by the trailing item. In a header 300 wide it starts
    // at 282; a "Latest" text 36 wide gives a box of 48 from 234 to 282, and the limit becomes 282
    // - 48 - 8 = 226.
    qreal right = width - trailing;
    if (layout.trailingItem == HeaderTrailing::latest) {
        const qreal w = latest.horizontalAdvance(QStringLiteral("Latest")) + 12;
        layout.latestBox = QRectF(right - w, layout.top, w, lineHeight);
        right -= w + minimumGap;
    } else if (layout.trailingItem == HeaderTrailing::count) {
        right -= monospacedDigitsWidth(QString::number(row.count), layout.count) + minimumGap;
    }
    layout.nameX = leading + chevronFrame + spacing;
    // Room kept for the marks after the name. At scale 1 the symbol takes 1 + 10 + 6 = 17 and the
    // followed mark 1 + 9.5 + 6 = 16.5, so a long name is cut before it can push them into the
    // trailing item.
    qreal marks = 0;
    if (row.mark)
        marks += 1 + 10 * s + spacing;
    if (showsFollowMark(row)) {
        const qreal size = 9.5 * s;
        marks += 1 + size + spacing;
        // Its left edge is still unknown here, as it depends on the width of the cut name;
        // moveLeft sets it below.
        layout.followBox = QRectF(0, baseline - size, size + 2, size + 2);
    }
    layout.nameRoom = qMax<qreal>(0, right - layout.nameX - marks);
    // Measured as drawn: a long name is cut to its room first.
    const qreal nameWidth = qMin(name.horizontalAdvance(elidedLine(row.name, layout.name, layout.nameRoom)),
                                 layout.nameRoom);
    if (showsFollowMark(row)) {
        qreal x = layout.nameX + nameWidth + spacing + 1;
        if (row.mark)
            x += 10 * s + spacing + 1;
        // x is where paint draws the mark, and the box starts one point before it and is two
        // points wider. With a name 80 wide and no symbol, x is 30 + 80 + 6 + 1 = 117 and the box
        // starts at 116.
        layout.followBox.moveLeft(x - 1);
    }
    layout.height = layout.top + lineHeight + (row.open ? 5 : 8);
    if (layout.secondLine)
        layout.height += headerLineSpacing + QFontMetricsF(layout.line).height();
    return layout;
}

} // namespace

int PublicationHeaderPainter::height(const PublicationHeader& header, int width)
{
    return qCeil(layoutOf(header, width).height);
}

bool PublicationHeaderPainter::latestShown(const PublicationHeader& header)
{
    // Looks at the two flags alone, not at whether the header has a "Latest"; paint tests the
    // trailing item first for that reason.
    return header.hovering || header.showingLatest;
}

std::optional<QRect> PublicationHeaderPainter::latestRect(const PublicationHeader& header, int width)
{
    const Layout layout = layoutOf(header, width);
    if (layout.trailingItem != HeaderTrailing::latest)
        return std::nullopt;
    return layout.latestBox.toAlignedRect();
}

std::optional<QRect> PublicationHeaderPainter::followMarkRect(const PublicationHeader& header, int width)
{
    // Tested before the layout is used, since followBox stays an empty rectangle when there is no
    // followed mark.
    if (!showsFollowMark(header.row))
        return std::nullopt;
    return layoutOf(header, width).followBox.toAlignedRect();
}

void PublicationHeaderPainter::paint(QPainter& painter, const QRect& rect, const PublicationHeader& header,
                                     const RowLook& look)
{
    const Layout layout = layoutOf(header, rect.width());
    const PublicationHeaderRow& row = header.row;
    const double s = header.listScale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const QColor ink = look.color(colors::ink);
    const QColor dim = look.color(colors::dim);
    const QColor faint = look.color(colors::faint);
    const QFontMetricsF nameMetrics(layout.name);
    // Repeats the line height rule of layoutOf and must change with it, or the name would leave
    // the middle of latestBox and the second line would miss its reserved place.
    const qreal lineHeight = layout.trailingItem == HeaderTrailing::latest
                                 ? qMax(nameMetrics.height(), QFontMetricsF(layout.latest).height() + 8)
                                 : nameMetrics.height();
    const qreal baseline = layout.top + (lineHeight - nameMetrics.height()) / 2 + layout.ascent;
    const qreal middle = baseline - nameMetrics.capHeight() / 2;

    // The chevron turns a quarter to point down while open.
    const qreal chevron = 9 * s;
    painter.save();
    painter.translate(QPointF(leading + chevronFrame / 2, middle));
    // An animated openAmount wins over the open flag: 0.5 turns the chevron by 45 degrees. The
    // origin was moved to its centre, so it turns in place.
    painter.rotate(90 * header.openAmount.value_or(row.open ? 1.0 : 0.0));
    drawSymbol(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), QStringLiteral("chevron.right"), dim,
               QFont::DemiBold);
    painter.restore();

    qreal x = layout.nameX;
    const QString name = elidedLine(row.name, layout.name, layout.nameRoom);
    painter.setFont(layout.name);
    painter.setPen(row.open ? dim : ink);
    painter.drawText(QPointF(x, baseline), name);
    x += nameMetrics.horizontalAdvance(name) + spacing;
    if (row.mark) {
        const qreal size = 10 * s;
        drawSymbol(painter, QRectF(x + 1, middle - size / 2, size, size), *row.mark, look.accentColor(), QFont::Medium);
        x += 1 + size + spacing;
    }
    if (showsFollowMark(row)) {
        const qreal size = 9.5 * s;
        drawSymbol(painter, QRectF(x + 1, middle - size / 2, size, size), QStringLiteral("dot.radiowaves.up.forward"),
                   faint, QFont::Medium);
    }

    const qreal right = rect.width() - trailing;
    // The box keeps its room while the label is unseen, so the name does not change its cut when
    // the pointer enters.
    if (layout.trailingItem == HeaderTrailing::latest && latestShown(header)) {
        painter.setFont(layout.latest);
        painter.setPen(dim);
        painter.drawText(layout.latestBox, Qt::AlignCenter, QStringLiteral("Latest"));
    } else if (layout.trailingItem == HeaderTrailing::count) {
        const QString count = QString::number(row.count);
        painter.setPen(faint);
        drawMonospacedDigits(painter, QPointF(right - monospacedDigitsWidth(count, layout.count), baseline), count,
                             layout.count);
    }

    if (layout.secondLine) {
        const QFontMetricsF line(layout.line);
        const qreal top = layout.top + lineHeight + headerLineSpacing;
        painter.setFont(layout.line);
        painter.setPen(faint);
        painter.drawText(QPointF(lineInset, top + line.ascent()),
                         elidedLine(*layout.secondLine, layout.line, rect.width() - lineInset - trailing));
    }
    painter.restore();
}

} // namespace quillmar
