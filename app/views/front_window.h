#pragma once

// The window in front: while a modal window blocks another, the modal one
// is where keys go. The window manager may still hand the focus to the
// blocked window (a click on it, a launch raising it), and the toolkit then
// drops every key typed there; these helpers pass the focus on instead.

class QWidget;
class QWindow;

namespace quillmar {

// The window that takes the keys in place of `window`: the modal window
// that blocks it (the last of a chain of them), or `window` itself.
QWindow* frontWindowOver(QWindow* window);

// Raises `window` and activates the window in front of it.
void raiseToFront(QWidget& window);

// From now on, whenever a window blocked by a modal one gets the focus, the
// modal one is raised and activated. Installed once per process.
void keepFocusOnFrontWindow();

} // namespace quillmar
