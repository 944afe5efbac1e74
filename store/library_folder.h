#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// Which folder is the library, before the Library exists. A given folder is
// used as it is; else the `libraryPath` setting ("~" expanded); else
// "Quillmar" in Documents, taking over the earlier "Vorrel" folder once when
// only that one exists. The folder is created; failures are ignored.
struct LibraryFolderChoice {
    QString folder;
    bool pinned = false; // given, or `libraryPath` set: the library never moves to the cloud
};
LibraryFolderChoice chooseLibraryFolder(const std::optional<QString>& given);

// "~" or "~/..." under the user's home folder; anything else unchanged.
QString expandTilde(const QString& path);

// Whether the synced folder standing in for the cloud container may be used:
// QUILLMAR_CLOUD_CONTAINER names an existing, writable folder.
bool iCloudAvailable();

// The container itself, looked up afresh (runs on any thread); empty when
// there is none.
QString cloudContainerFolder();

// The library folder inside a container: "<container>/Documents".
QString cloudLibraryFolder(const QString& container);

// The shared Inbox of the browser bridges, found by the same lookup as the
// bridges use: created readable by the user alone when missing; empty when
// the group container or the Inbox cannot be had.
QString inboxFolderURL();

// Moves a local library into the cloud library folder: its article files
// ("<id>.md", not hidden), its side files, and the contents of Originals/
// and Audio/. A name already in the target is never overwritten: the local
// file stays where it is. Failures are ignored.
void moveLibraryContents(const QString& from, const QString& to);

} // namespace quillmar
