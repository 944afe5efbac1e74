#pragma once

// The application's own small window: the browser-extension folders alert.

class QWidget;

namespace quillmar {

// Writes the host manifests again, then explains how to load the browser
// extensions; "Show Folders" shows their two folders.
void showExtensionFoldersAlert(QWidget* parent);

} // namespace quillmar
