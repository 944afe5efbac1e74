#pragma once

// The application's own small window: the browser-extension folders alert.

#include <QStringList>

class QWidget;

namespace quillmar {

// Writes the host manifests again, then explains how to load the browser
// extensions and what the manifests did; "Show Folders" shows their two
// folders and the packed Firefox add-on.
void showExtensionFoldersAlert(QWidget* parent);

// How far showing folders got.
enum class FoldersShown {
    selected,   // the desktop's file manager shows them, selected
    handedOver, // their parent folder went to the desktop's opener, which may show nothing
    nothing,    // nothing could be asked to show them
};

// Shows `folders` in one file-manager window: one ShowItems call of the
// session bus's file-manager interface with all of them selected, else their
// common parent folder opened once.
FoldersShown showFoldersTogether(const QStringList& folders);

// Shows `folders` together; unless the file manager surely showed them, an
// alert then says where they are, in text the person can select and copy.
void showFoldersOrSayWhere(QWidget* parent, const QStringList& folders);

// That alert's text.
QString foldersWhereText(FoldersShown shown, const QStringList& folders);

} // namespace quillmar
