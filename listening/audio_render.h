#pragma once

#include "listening/aac_writer.h"
#include "listening/voice_pauses.h"
#include "platform/result.h"

#include <QList>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmar {

// Every block's speech text cut into pieces, all at once, for a file made
// ahead of time.
QList<VoicePiece> renderPiecesOf(const QStringList& blocks);

struct RenderedSound {
    // The second at which each block's first piece begins. A block without
    // pieces takes the time of the next one that has some; the blocks after
    // the last such block take the whole length.
    QList<double> blockTimes;
    qint64 frames = 0;       // all frames written, pauses included
    qint64 speechFrames = 0; // frames of speech alone
};

using PieceMaker = std::function<std::vector<float>(const VoicePiece& piece, float speed)>;

// Generates the pieces one at a time at the model's own pace (the title a
// little slower, as when read live) and writes them with the same pauses as
// live reading. The listener's speed plays no part: the player applies it.
// Fails with the writer's error text.
Result<RenderedSound, QString> renderSound(const QList<VoicePiece>& pieces, const QStringList& blocks, int sampleRate,
                                           const PieceMaker& make, SoundWriter& writer);

// Writes through another writer on a thread of its own, so that the next
// piece is made while this one is encoded. At most `depth` buffers wait, so a
// slow writer holds the maker back instead of filling memory. A failure of
// the writer fed is answered by a later write or by `drain`; what was still
// waiting then is not written.
class PipelinedSoundWriter final : public SoundWriter {
public:
    explicit PipelinedSoundWriter(SoundWriter& inner, int depth = 2);
    // Drops what is still waiting and waits for the buffer being written.
    ~PipelinedSoundWriter() override;
    PipelinedSoundWriter(const PipelinedSoundWriter&) = delete;
    PipelinedSoundWriter& operator=(const PipelinedSoundWriter&) = delete;

    bool write(const float* samples, qint64 frames) override;
    QString error() const override;
    // Waits until every buffer has been written. False when one failed.
    bool drain();

private:
    void work();

    SoundWriter& m_inner;
    const size_t m_depth;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_waiting;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_failed = false;
    QString m_error;
    std::thread m_thread; // last: it starts once everything above is made
};

// Renders the pieces into an AAC file at `path`, encoding each piece while
// the next is made. The file is complete when the answer is a sound; an
// article with no speech still leaves the file its pauses began.
Result<RenderedSound, QString> renderAudioFile(const QList<VoicePiece>& pieces, const QStringList& blocks,
                                               int sampleRate, const PieceMaker& make, const QString& path);

} // namespace quillmar
