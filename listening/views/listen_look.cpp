/*
 * Supplies the listen views with colours for the current appearance, flat button styling and
 * titles cut to a number of lines. Colours are resolved at the moment of the call and then stored
 * in palettes and pixmaps, so a view must call again when the appearance changes. Measuring and
 * drawing a title share one layout function, which keeps the height a view reserves equal to the
 * lines it draws.
 */
#include "listening/views/listen_look.h"

#include "platform/look/accent_palette.h"
#include "platform/look/symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace quillmar::listen {
namespace {

// The lines of `text` at `width`, the last one holding the rest when there
// would be more than `maxLines`.
struct Lines {
    QList<QString> texts;
    // Set even when there are no lines, so that an empty text can still be given a height.
    qreal lineHeight = 0;
};

// Takes line breaks from QTextLayout until one line is left, then puts the whole remainder on it.
// With `maxLines` 2, the first line is as broken and the second runs from its start to the end of
// the text, elided.
Lines layOut(const QString& text, const QFont& font, qreal width, int maxLines)
{
    Lines lines;
    const QFontMetricsF metrics(font);
    lines.lineHeight = metrics.lineSpacing();
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's length is read, because it decides where the
        // line ends.
        line.setLineWidth(width);
        if (lines.texts.size() == maxLines - 1) {
            // The last line allowed: the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.texts.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.texts.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

Appearance appearance()
{
    // Lightness runs from 0 to 255, so the lower half counts as dark.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

QColor color(const DynamicColor& dynamic)
{
    return dynamic.resolve(appearance());
}

QColor accent()
{
    return accentColor(currentAccentName()).resolve(appearance());
}

void paintPanel(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color(panel));
    widget.setPalette(palette);
    // Without this a child widget does not paint its Window colour.
    widget.setAutoFillBackground(true);
}

void setTextColor(QWidget& widget, const QColor& ink)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Text, ink);
    widget.setPalette(palette);
}

void styleFlatButton(QAbstractButton& button, const QString& title, const QString& symbol, const QColor& ink,
                     const QFont& font, int symbolPixels)
{
    button.setText(title);
    button.setFont(font);
    const qreal ratio = button.devicePixelRatioF();
    // The ink is drawn into the pixmap, so a new colour needs a new call. An empty symbol leaves
    // any earlier icon in place.
    if (!symbol.isEmpty())
        button.setIcon(QIcon(symbolPixmap(symbol, symbolPixels, ink, font.weight(), ratio)));
    button.setIconSize(QSize(symbolPixels, symbolPixels));
    setTextColor(button, ink);
    if (auto* tool = qobject_cast<QToolButton*>(&button)) {
        tool->setAutoRaise(true);
        tool->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
    button.setCursor(Qt::PointingHandCursor);
}

qreal clampedTextHeight(const QString& text, const QFont& font, qreal width, int maxLines)
{
    const Lines lines = layOut(text, font, width, maxLines);
    // At least one line, so that an empty title keeps its row from collapsing.
    return std::max<qsizetype>(lines.texts.size(), 1) * lines.lineHeight;
}

void drawClampedText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int maxLines)
{
    const Lines lines = layOut(text, font, box.width(), maxLines);
    // The font is set here but the pen is the caller's, who must choose the colour first.
    painter.setFont(font);
    qreal y = box.top();
    for (const QString& line : lines.texts) {
        // Never rich text: a title is drawn as the characters it holds.
        painter.drawText(QRectF(box.left(), y, box.width(), lines.lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lines.lineHeight;
    }
}

} // namespace quillmar::listen
