#pragma once

// Lines of items that wrap at a width: the chips and tag buttons of the tag
// editor. Pure geometry, so the layout, its tests and the probe share it.

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace quillmar {

// The width items wrap at when none is given.
inline constexpr int flowDefaultWidth = 380;

// The room the items take at that width (flowDefaultWidth when none): always
// the whole width, and as tall as their lines.
QSize flowSize(const QList<QSize>& items, std::optional<int> width, int spacing);

// Where each item goes inside the bounds, at its own size. An item wider than
// the bounds gets a line of its own and runs past the edge.
QList<QRect> flowFrames(const QList<QSize>& items, const QRect& bounds, int spacing);

} // namespace quillmar
