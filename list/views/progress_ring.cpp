#include "list/views/progress_ring.h"

#include "list/row_text.h"
#include "platform/look/symbols.h"

#include <QPainter>
#include <QPen>

namespace quillmar {

namespace {

constexpr DynamicColor track{{"D4D5DA", "33291F"}, HexPair{"E6E6EA", "3B3127"}};

} // namespace

void paintProgressRing(QPainter& painter, const QRectF& box, double progress, bool read, qreal lineWidth,
                       const RowLook& look)
{
    const RingFill fill = ringFill(progress, read);
    paintProgressRing(painter, box, fill.fraction, fill.done ? 1.0 : 0.0, lineWidth, look);
}

void paintProgressRing(QPainter& painter, const QRectF& box, double fraction, double done, qreal lineWidth,
                       const RowLook& look)
{
    const qreal side = qMin(box.width(), box.height());
    // The stroke is centred on the circle, so the circle sits half a stroke
    // inside the frame.
    const QRectF circle = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side)
                              .adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.color(track), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    if (fraction > 0) {
        painter.setPen(QPen(look.accentColor(), lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles are sixteenths of a degree, counter-clockwise from three
        // o'clock: start at twelve and run clockwise.
        painter.drawArc(circle, 90 * 16, -qRound(qMin(fraction, 1.0) * 360 * 16));
    }
    if (done > 0) {
        const qreal mark = side * 0.5;
        painter.setOpacity(painter.opacity() * qMin(done, 1.0));
        drawSymbol(painter, QRectF(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark),
                   QStringLiteral("checkmark"), look.accentColor(), QFont::Bold);
    }
    painter.restore();
}

} // namespace quillmar
