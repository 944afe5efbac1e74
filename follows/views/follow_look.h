#pragma once

// Colours and text helpers the follow views share.

#include "platform/look/palette.h"

#include <QColor>
#include <QString>

class QWidget;
class QLabel;

namespace quillmar {

// A status line that needs attention.
inline constexpr DynamicColor warningColor{{"B5741C", "E0A24E"}, std::nullopt};

// Dark when the widget's palette is: the application palette follows the
// appearance, and tests hand a dark one.
Appearance appearanceOf(const QWidget& widget);
QColor accentFor(const QWidget& widget);
QColor colorFor(const QWidget& widget, const DynamicColor& color);

// Menu, action and button texts treat "&" as a shortcut mark.
QString actionText(const QString& text);
// Outside text (names from pages and feeds) shown as it is, never as markup,
// elided past `width` pixels on screen with the whole in its tool tip.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr, int width = 0);

} // namespace quillmar
