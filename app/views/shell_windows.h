#pragma once

// The application's own small window: the browser-extension folders alert.

#include <QStringList>

class QWidget;

namespace quillmar {

// Writes the host manifests again, then explains how to load the browser
// extensions and what the manifests did; "Show Folders" shows their two
// folders.
void showExtensionFoldersAlert(QWidget* parent);

// Shows `folders` in one file-manager window: one ShowItems call of the
// session bus's file-manager interface with all of them selected, else their
// common parent folder opened once. Answers false when nothing showed them.
bool showFoldersTogether(const QStringList& folders);

} // namespace quillmar
