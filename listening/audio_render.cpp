/*
 * Turns an article's blocks into one sound file, piece by piece. renderSound() asks the maker for
 * each piece, writes its samples and the pause after it, and times the blocks by the frames
 * written so far. PipelinedSoundWriter takes those writes into a short queue that its own thread
 * empties into the real writer. One mutex guards the queue and its flags, one condition variable
 * wakes both sides, and the slow inner write happens outside the lock.
 */
#include "listening/audio_render.h"

#include "listening/speech_text.h"
#include "platform/log.h"

#include <QElapsedTimer>

#include <algorithm>

namespace quillmar {

QList<VoicePiece> renderPiecesOf(const QStringList& blocks)
{
    // Read once, so that every block is normalised from the same inputs.
    const SpeechInputs inputs = SpeechInputs::current();
    QList<VoicePiece> pieces;
    for (int b = 0; b < blocks.size(); ++b)
        pieces += piecesOfBlock(b, normalizeForSpeech(blocks[b], inputs));
    return pieces;
}

Result<RenderedSound, QString> renderSound(const QList<VoicePiece>& pieces, const QStringList& blocks, int sampleRate,
                                           const PieceMaker& make, SoundWriter& writer)
{
    QList<bool> headings;
    for (const QString& block : blocks)
        headings.append(isHeadingBlock(block));
    RenderedSound sound;
    // -1 marks a block that no piece has reached yet; the loop at the end replaces those left.
    sound.blockTimes = QList<double>(blocks.size(), -1);
    QElapsedTimer clock;
    clock.start();
    double making = 0, writing = 0;
    // Pauses are read from one buffer of zeros, grown to the longest.
    std::vector<float> silence;
    const qsizetype n = pieces.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int b = pieces[i].block;
        // Only a block's first piece sets its time. It is counted from frames, pauses included, so
        // it matches the place in the file: 36000 frames at 24000 a second give 1.5 s.
        if (b >= 0 && b < blocks.size() && sound.blockTimes[b] < 0)
            sound.blockTimes[b] = double(sound.frames) / sampleRate;
        if (i % 20 == 0)
            logLine(QStringLiteral("audio"), QStringLiteral("piece %1 of %2, %3s of sound in %4s (%5s making, %6s writing)")
                                                 .arg(i).arg(n)
                                                 .arg(double(sound.frames) / sampleRate, 0, 'f', 0)
                                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 0)
                                                 .arg(making, 0, 'f', 0)
                                                 .arg(writing, 0, 'f', 0));
        const qint64 before = clock.nsecsElapsed();
        const std::vector<float> samples = make(pieces[i], b == 0 ? 0.92f : 1.0f);
        const qint64 made = clock.nsecsElapsed();
        making += double(made - before) / 1e9;
        if (!samples.empty()) {
            if (!writer.write(samples.data(), qint64(samples.size())))
                return writer.error();
            sound.frames += qint64(samples.size());
            sound.speechFrames += qint64(samples.size());
        }
        // No pause follows the last piece. A piece that gave no samples still gets its pause.
        if (i + 1 < n) {
            const bool same = pieces[i + 1].block == b;
            const bool heading = b >= 0 && b < headings.size() && headings[b];
            const qint64 pause = pauseFrames(sampleRate, b, heading, same);
            if (qint64(silence.size()) < pause)
                silence.resize(size_t(pause), 0.0f);
            if (!writer.write(silence.data(), pause))
                return writer.error();
            sound.frames += pause;
        }
        // Through the pipeline this counts the wait for room in the queue, not the encoding
        // itself.
        writing += double(clock.nsecsElapsed() - made) / 1e9;
    }
    const double total = double(sound.frames) / sampleRate;
    // Runs backwards so that the next block's time is settled before it is copied. With a total of
    // 12, the times 0, -1, 7.5, -1 become 0, 7.5, 7.5, 12.
    for (qsizetype b = sound.blockTimes.size() - 1; b >= 0; --b) {
        if (sound.blockTimes[b] < 0)
            sound.blockTimes[b] = b + 1 < sound.blockTimes.size() ? sound.blockTimes[b + 1] : total;
    }
    return sound;
}

// A depth below 1 is raised to 1; at 0 the queue would never have room and write() would wait for
// good.
PipelinedSoundWriter::PipelinedSoundWriter(SoundWriter& inner, int depth)
    : m_inner(inner), m_depth(size_t(std::max(depth, 1))), m_thread([this] { work(); })
{
}

PipelinedSoundWriter::~PipelinedSoundWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // work() returns only when it finds the queue empty, so the flag and the clearing go
        // together under the lock.
        m_stopping = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

bool PipelinedSoundWriter::write(const float* samples, qint64 frames)
{
    if (frames <= 0)
        return true;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failed || m_waiting.size() < m_depth; });
    if (m_failed)
        return false;
    // The samples are copied, so the caller may reuse its buffer at once, as renderSound() does
    // with its silence. True means queued, not yet written.
    m_waiting.emplace_back(samples, samples + frames);
    m_changed.notify_all();
    return true;
}

QString PipelinedSoundWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool PipelinedSoundWriter::drain()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the buffer being written has already left it, and only m_busy
    // tells of it.
    m_changed.wait(lock, [this] { return m_failed || (m_waiting.empty() && !m_busy); });
    return !m_failed;
}

void PipelinedSoundWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        const std::vector<float> buffer = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        // Unlocked while encoding, so that write() can queue the next piece meanwhile.
        lock.unlock();
        const bool written = m_inner.write(buffer.data(), qint64(buffer.size()));
        // Fetched on this thread and copied under the lock below, so that error() never has to
        // touch the inner writer while it may be in use.
        const QString why = written ? QString() : m_inner.error();
        lock.lock();
        m_busy = false;
        if (!written) {
            m_failed = true;
            m_error = why;
            m_waiting.clear();
        }
        m_changed.notify_all();
    }
}

Result<RenderedSound, QString> renderAudioFile(const QList<VoicePiece>& pieces, const QStringList& blocks,
                                               int sampleRate, const PieceMaker& make, const QString& path)
{
    AacFileWriter writer(path, sampleRate);
    auto sound = [&] {
        PipelinedSoundWriter pipelined(writer);
        auto made = renderSound(pieces, blocks, sampleRate, make, pipelined);
        // A failure in the last buffers shows only here, since no later write() is left to answer
        // it.
        if (!pipelined.drain())
            return Result<RenderedSound, QString>(pipelined.error());
        return made;
    }();
    // Once the pipeline's thread is gone, the writer is this thread's again.
    if (sound && sound->speechFrames > 0 && !writer.finish())
        return writer.error();
    return sound;
}

} // namespace quillmar
