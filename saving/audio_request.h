#pragma once

// Saving asks for an article's audio without holding the audio maker: the
// application hands it the maker's enqueue, and tests a recorder. Until one
// is set, asking does nothing.

#include "store/article.h"

#include <QString>

#include <functional>

namespace quillmar {

using AudioRequest = std::function<void(const Article& article, const QString& libraryFolder)>;

void setAudioRequest(AudioRequest request);
void requestAudio(const Article& article, const QString& libraryFolder);

} // namespace quillmar
