/*
 * Resolves the colours that row painters use, and measures and draws numbers with digits of equal
 * width. The width and drawing functions share digitCell, so a number placed by the first fills
 * exactly that room in the second.
 */
#include "list/views/row_look.h"

#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

namespace quillmar {

QColor RowLook::accentColor() const
{
    // The qualifier is needed: inside the class, the plain name would find this method and not the
    // free function.
    return quillmar::accentColor(accent).resolve(appearance, look);
}

RowLook RowLook::current()
{
    return {SystemAppearance::shared().current(), currentLook(), currentAccentName()};
}

namespace {

qreal digitCell(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = qMax(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

} // namespace

qreal monospacedDigitsWidth(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

void drawMonospacedDigits(QPainter& painter, const QPointF& origin, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    painter.save();
    painter.setFont(font);
    qreal x = origin.x();
    for (const QChar c : text) {
        const qreal advance = metrics.horizontalAdvance(c);
        // A digit is centred in its cell, while other characters keep their own advance. With a
        // cell of 8, a digit 5 wide is drawn 1.5 in.
        const qreal width = c.isDigit() ? cell : advance;
        painter.drawText(QPointF(x + (width - advance) / 2, origin.y()), QString(c));
        x += width;
    }
    painter.restore();
}

void restyle(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace quillmar
