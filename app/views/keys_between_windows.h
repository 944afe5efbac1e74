#pragma once

// Keys typed while the keyboard passes from a window that just closed to the
// next one. On X the toolkit hands a key to the window it last heard had the
// focus, until the server says otherwise: a key typed straight after Escape
// closed a dialog reaches the dialog, now hidden, and would be lost. Such keys
// are held and handed, in order, to the window that takes the focus next, as
// if typed there (shortcuts included). Keys the server itself sent nowhere
// (while no window of ours had its focus) never reach the application.

class QGuiApplication;

namespace quillmar {

// Holds keys for the application's life; again for the same application does
// nothing more.
void keepKeysBetweenWindows(QGuiApplication& application);

} // namespace quillmar
