#pragma once

#include "platform/look/palette.h"

#include <QColor>
#include <QPointF>
#include <QString>

class QFont;
class QPainter;
class QWidget;

namespace quillmar {

// What the row painters resolve their colours against during one paint:
// the appearance, the look and the accent. Taken once per paint so every row
// of a frame agrees, and so tests can paint any combination.
struct RowLook {
    Appearance appearance = Appearance::light;
    Look look = Look::paper;
    QString accent = QStringLiteral("seal");

    QColor color(const DynamicColor& dynamic) const { return dynamic.resolve(appearance, look); }
    QColor accentColor() const;

    // The application's appearance and the stored `look` and `accent`.
    static RowLook current();
};

// A number in digits of one width, each centred in a cell as wide as the
// font's widest digit, so that a count keeps its width and place as it
// changes. The fonts' own tabular figures cannot be asked for in this Qt.
qreal monospacedDigitsWidth(const QString& text, const QFont& font);
// Drawn from `origin` on the baseline, in the painter's pen.
void drawMonospacedDigits(QPainter& painter, const QPointF& origin, const QString& text, const QFont& font);

// Gives a widget a style sheet only when it differs from the one it has:
// setting one, even the same, styles the widget and its children anew, and
// the views set theirs at every change the window shows.
void restyle(QWidget* widget, const QString& sheet);

} // namespace quillmar
