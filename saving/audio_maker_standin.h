#pragma once

// Stand-in for the listening subsystem's audio maker until it arrives: it
// takes the same calls and remembers them, and makes no audio.

#include "store/article.h"

#include <QList>
#include <QString>

namespace quillmar {

class AudioMaker final {
public:
    struct Job {
        Article article;
        QString folder;
    };

    static AudioMaker& shared();

    // Queues the article's audio; an article already queued is ignored.
    void enqueue(const Article& article, const QString& folder);

    const QList<Job>& jobs() const { return m_jobs; }
    void clearForTesting() { m_jobs.clear(); }

private:
    AudioMaker() = default;
    QList<Job> m_jobs;
};

} // namespace quillmar
