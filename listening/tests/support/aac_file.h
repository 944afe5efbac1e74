#pragma once

#include <QString>

namespace quillmar::testing {

// Writes a mono AAC file in an MPEG-4 container holding a sine tone, its
// index at the front so that a file cut short still opens. False on failure.
bool writeToneFile(const QString& path, double seconds, double frequency, int sampleRate = 22050);

} // namespace quillmar::testing
