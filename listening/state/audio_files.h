#pragma once

// The library folder's Audio sub-folder: `<id>.m4a` (the article read aloud),
// `<id>.json` (block start times), `<id>.heard` (when it was last heard to the
// end) and the cloud placeholder `.<id>.m4a.icloud`. Free functions, no state;
// failures answer none or do nothing.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace quillmar {

// Ids with audio: every `<id>.m4a` not beginning with "." and every
// placeholder `.<id>.m4a.icloud`. Asks for every placeholder to be brought
// down. Empty when the folder cannot be listed.
QSet<QString> scanAudioFolder(const QString& libraryFolder);

// Removes `<id>.m4a`, `<id>.json` and `<id>.heard`, each on its own.
void deleteAudio(const QString& id, const QString& libraryFolder);

// The date in `<id>.heard` (an internet date-time, whitespace trimmed).
std::optional<QDateTime> heardDate(const QString& id, const QString& libraryFolder);

// The modification date of `<id>.m4a`.
std::optional<QDateTime> audioFileDate(const QString& id, const QString& libraryFolder);

} // namespace quillmar
