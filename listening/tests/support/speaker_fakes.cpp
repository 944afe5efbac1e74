/*
 * Puts each request into the shared log as one line of text and keeps its arguments, so a test can
 * compare the order of calls across routes and fire the kept callbacks itself.
 */
#include "listening/tests/support/speaker_fakes.h"

namespace quillmar::testing {

bool FakeFileRoute::open(Request request)
{
    m_log.calls << QString("file open %1 from %2").arg(request.id, request.from ? QString::number(*request.from) : "-");
    // A refused request is logged too, but leaves the previous one in `current`.
    if (!opens)
        return false;
    current = std::move(request);
    return true;
}

void FakeOwnVoice::readAloud(const QStringList& blocks, int from, int speaker, double speed,
                             std::function<void(int)> block, std::function<void()> end,
                             std::function<void(const QString&)> failure)
{
    m_log.calls << QString("own read %1 of %2 speaker %3 speed %4").arg(from).arg(blocks.size()).arg(speaker).arg(speed);
    onBlock = std::move(block);
    onEnd = std::move(end);
    onFailure = std::move(failure);
}

QList<quint64> FakeSystemSpeech::speak(const QList<Utterance>& utterances)
{
    m_log.calls << QString("system speak %1").arg(utterances.size());
    spoken = utterances;
    // Only the latest batch stays here, while the counter runs on: batches of two and three give
    // 1, 2 and then 3, 4, 5.
    ids.clear();
    for (qsizetype i = 0; i < utterances.size(); ++i)
        ids << m_next++;
    return ids;
}

} // namespace quillmar::testing
