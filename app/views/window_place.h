#pragma once

// Where the application's secondary windows (Settings, Keyboard Shortcuts,
// Following) open: near the main window and inside its screen, rather than
// wherever the window manager puts a window that asks for no place.

#include <QRect>
#include <QSize>

class QWidget;

namespace quillmar {

// The frame of a window of `size` (its frame included) near the main
// window's frame `main`: centred across it, a little below its top, and
// moved into `available` (the screen's free area) where it would cross an
// edge; a window larger than `available` keeps to its top left corner.
QRect placeNear(const QRect& main, const QSize& size, const QRect& available);

// Moves `window`, not yet shown, to its place near the visible main window,
// on that window's screen; with no main window shown, near the centre of the
// screen the pointer is on.
void placeBesideMainWindow(QWidget& window);

} // namespace quillmar
