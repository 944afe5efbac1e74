#pragma once

#include "platform/look/palette.h"

#include <QColor>
#include <QString>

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

} // namespace quillmar
