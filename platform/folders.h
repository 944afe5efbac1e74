#pragma once

#include <QString>

namespace quillmar::folders {

// The local library when no other folder is chosen: "Quillmar" in the user's
// Documents folder. Only names it; creating it is the library's job.
QString defaultLibraryFolder();
// The earlier name of that folder, moved once to the new name.
QString earlierLibraryFolder();

// The folder the application shares with the browser bridges:
// $XDG_DATA_HOME/T4Q9ZBXW2L.com.brackenshore.quillmar, or the folder named by
// QUILLMAR_GROUP_CONTAINER. Created 0700 on first use; empty when it cannot be.
QString groupContainer();
// "Inbox" inside the group container, created 0700; empty when unavailable.
QString inboxFolder();

// The synced folder standing in for the cloud container: the folder named by
// QUILLMAR_CLOUD_CONTAINER, or empty when there is none.
QString cloudContainer();

// $XDG_CACHE_HOME/Quillmar, created on first use.
QString cacheFolder();

// A folder readable by this user alone (0700), made once per process and
// removed when the process ends normally.
QString privateTemporaryFolder();

} // namespace quillmar::folders
