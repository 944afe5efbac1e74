#pragma once

#include "saving/audio_request.h"

#include <QList>

namespace quillmar::testing {

// Records what saving asks of the audio maker while it lives, one request
// per article as the maker keeps them.
class AudioRequests final {
public:
    struct Job {
        Article article;
        QString folder;
    };

    AudioRequests()
    {
        setAudioRequest([this](const Article& article, const QString& folder) {
            for (const Job& job : std::as_const(m_jobs)) {
                if (job.article.id == article.id)
                    return;
            }
            m_jobs.append({article, folder});
        });
    }
    ~AudioRequests() { setAudioRequest({}); }

    const QList<Job>& jobs() const { return m_jobs; }
    void clear() { m_jobs.clear(); }

private:
    QList<Job> m_jobs;
};

} // namespace quillmar::testing
