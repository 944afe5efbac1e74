#pragma once

// The application's own small windows: the browser-extension folders alert
// and the "Following" window.

class QWidget;

namespace quillmar {

// Writes the host manifests again, then explains how to load the browser
// extensions; "Show Folders" shows their two folders.
void showExtensionFoldersAlert(QWidget* parent);
// The one "Following" window: made on first use, raised when asked again.
void showFollowingWindow();

} // namespace quillmar
