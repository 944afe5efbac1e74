#pragma once

// The library folder's Audio sub-folder: `<id>.m4a` (the article read aloud),
// `<id>.json` (block start times), `<id>.heard` (when it was last heard to the
// end) and the cloud placeholder `.<id>.m4a.icloud`. Free functions, no state;
// failures answer none or do nothing.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quillmar {

// Ids with audio: every `<id>.m4a` not beginning with "." and every
// placeholder `.<id>.m4a.icloud`. Asks for every placeholder to be brought
// down. Empty when the folder cannot be listed.
QSet<QString> scanAudioFolder(const QString& libraryFolder);

// Whether an id may name files here: ids from synced files such as
// queue.json could otherwise reach outside the folder or name a hidden file.
bool isAudioFileId(const QString& id);

// The second at which each speakable block begins in `<id>.m4a`: none
// without the file itself (a placeholder does not count) or without a
// readable `<id>.json` array of numbers.
std::optional<QList<double>> audioTimes(const QString& id, const QString& libraryFolder);

// Writes the current time to `<id>.heard`: the article was heard to its end.
void markHeard(const QString& id, const QString& libraryFolder);

// Removes `<id>.m4a`, `<id>.json` and `<id>.heard`, each on its own.
void deleteAudio(const QString& id, const QString& libraryFolder);

// The date in `<id>.heard` (an internet date-time, whitespace trimmed).
std::optional<QDateTime> heardDate(const QString& id, const QString& libraryFolder);

// The modification date of `<id>.m4a`.
std::optional<QDateTime> audioFileDate(const QString& id, const QString& libraryFolder);

} // namespace quillmar
