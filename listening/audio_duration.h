#pragma once

// How long an article's audio file plays, read from the file's header.

#include <QString>

#include <optional>

namespace quillmar {

// The length in seconds of `<folder>/Audio/<id>.m4a`: the audio stream's
// frame count over its sample rate. None when the id cannot name a file
// there or the file cannot be opened. Answers are kept by path, size and
// modification time, so a file read once is not opened again until it
// changes: the queue view asks for every row twice a second while a file
// plays. Main thread only.
std::optional<double> audioDuration(const QString& id, const QString& folder);

namespace detail {
// The header read itself, without the cache.
std::optional<double> readAudioDuration(const QString& path);
// How many files have been opened, for tests of the cache.
int audioDurationReads();
// Forgets every kept answer (benchmarks of a first drawing).
void forgetAudioDurations();
} // namespace detail

} // namespace quillmar
