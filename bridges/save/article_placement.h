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

} // namespace quillmar::bridge
