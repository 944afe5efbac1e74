/*
 * Keeps one process-wide callback, built on first use; setting replaces it, and an empty one turns
 * asking off again.
 */
#include "saving/audio_request.h"

namespace quillmar {
namespace {

AudioRequest& current()
{
    static AudioRequest request;
    return request;
}

} // namespace

void setAudioRequest(AudioRequest request)
{
    current() = std::move(request);
}

void requestAudio(const Article& article, const QString& libraryFolder)
{
    if (current())
        current()(article, libraryFolder);
}

} // namespace quillmar
