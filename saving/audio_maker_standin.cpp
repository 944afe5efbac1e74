/*
 * Keeps one process-wide list of jobs in the order they came; a repeated article id is dropped and
 * the first folder stands.
 */
#include "saving/audio_maker_standin.h"

#include <algorithm>

namespace quillmar {

AudioMaker& AudioMaker::shared()
{
    static AudioMaker maker;
    return maker;
}

void AudioMaker::enqueue(const Article& article, const QString& folder)
{
    const bool queued = std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                                    [&](const Job& job) { return job.article.id == article.id; });
    if (!queued)
        m_jobs.append({article, folder});
}

} // namespace quillmar
