#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

namespace quillmar::bridge {

// Whether a placed file is flushed to the disk before it takes its name.
// Only benchmarks leave it to the system.
enum class Durability { Synced, Unsynced };

struct PlaceError {
    QString text; // the system's description of what went wrong, for the reply
};

// Puts `bytes` into `folder` as "<id>.md" without ever replacing a file: the
// bytes go to a temporary name that no reader of "*.md" takes, and are then
// linked to "<id>.md", or "<id>-2.md", "<id>-3.md"... when the name is taken
// (two pages of the same title saved within one second get the same id).
// Answers the id the file took, only once the file is in place; on failure
// nothing is left behind.
[[nodiscard]] Result<QString, PlaceError> placeArticleFile(const QString& folder, const QString& id,
                                                           const QByteArray& bytes,
                                                           Durability durability = Durability::Synced);

// A crash between the temporary write and the link leaves a hidden
// ".bridge-XXXXXX.part" (or the library's ".write-XXXXXX.part") that nothing
// else removes. Removes the regular files of exactly those names last changed
// more than an hour before `now`; a fresh one may still be in the middle of
// its write, and a symbolic link is never followed nor removed. Answers how
// many went.
int sweepLeftPlacements(const QString& folder, qint64 nowSeconds = -1);

} // namespace quillmar::bridge
