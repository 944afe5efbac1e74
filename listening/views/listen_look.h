#pragma once

// Colours, fonts and text drawing shared by the listen panel, the queue view
// and the voice sheet.

#include "platform/look/palette.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;
class QAbstractButton;

namespace quillmar::listen {

inline constexpr DynamicColor panel = colors::windowBackground;
inline constexpr DynamicColor rule = colors::rule;
inline constexpr DynamicColor titleInk = colors::ink;
inline constexpr DynamicColor secondaryInk = colors::dim;
inline constexpr DynamicColor faintInk = colors::faint;

// Dark when the application palette is: it follows the appearance.
Appearance appearance();
QColor color(const DynamicColor& dynamic);
// The `accent` setting's colour ("seal" when unset).
QColor accent();

// Gives a widget the panel background and the given text colour.
void paintPanel(QWidget& widget);
void setTextColor(QWidget& widget, const QColor& color);
// A flat button of title and symbol in `color`, as the panels draw them.
void styleFlatButton(QAbstractButton& button, const QString& title, const QString& symbol, const QColor& color,
                     const QFont& font, int symbolPixels);

// Outside text (titles) as plain text: at most `maxLines` lines, the last cut
// with an ellipsis. The height the text takes at `width`.
qreal clampedTextHeight(const QString& text, const QFont& font, qreal width, int maxLines);
void drawClampedText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int maxLines);

} // namespace quillmar::listen
