/*
 * Moves queued buffers into m_heard in place of playing them. A single-shot timer of zero length
 * runs hearNext() once a turn; it starts the timer again while buffers remain, and enqueue() and
 * resume() start it otherwise. Completions are run only after their buffer has left the queue, so
 * they may call back into the output.
 */
#include "listening/capture_output.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace quillmar {

CaptureAudioOutput::CaptureAudioOutput(QObject* parent) : AudioOutput(parent)
{
    m_turn.setInterval(0);
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &CaptureAudioOutput::hearNext);
}

bool CaptureAudioOutput::open(int sampleRate)
{
    if (refuseToOpen) {
        emit failed(QStringLiteral("no output device"));
        return false;
    }
    if (sampleRate != m_rate)
        stop();
    m_rate = sampleRate;
    return true;
}

void CaptureAudioOutput::enqueue(QVector<float> samples, Completion done)
{
    m_queue.push_back({std::move(samples), std::move(done)});
    if (!m_paused)
        m_turn.start();
}

void CaptureAudioOutput::hearNext()
{
    if (m_paused || m_queue.empty())
        return;
    Buffer buffer = std::move(m_queue.front());
    m_queue.pop_front();
    // The volume is applied on hearing, so a change also affects buffers queued before it.
    for (float sample : std::as_const(buffer.samples))
        m_heard.append(sample * m_volume);
    // Started before the completion runs, so that a completion that pauses or stops the output has
    // the last word.
    if (!m_queue.empty())
        m_turn.start();
    if (buffer.done)
        buffer.done(Outcome::heard);
}

void CaptureAudioOutput::pause()
{
    m_paused = true;
    m_turn.stop();
}

void CaptureAudioOutput::resume()
{
    m_paused = false;
    if (!m_queue.empty())
        m_turn.start();
}

void CaptureAudioOutput::stop()
{
    m_turn.stop();
    std::deque<Buffer> dropped;
    // Emptied before any completion runs: a buffer queued by one of them joins a fresh queue and
    // is not dropped with the rest.
    dropped.swap(m_queue);
    for (Buffer& buffer : dropped) {
        if (buffer.done)
            buffer.done(Outcome::dropped);
    }
}

qint64 CaptureAudioOutput::queuedFrames() const
{
    qint64 frames = 0;
    for (const Buffer& buffer : m_queue)
        frames += buffer.samples.size();
    return frames;
}

QByteArray CaptureAudioOutput::wav() const
{
    const quint32 dataBytes = static_cast<quint32>(m_heard.size() * 2);
    QByteArray out;
    out.reserve(44 + dataBytes);
    const auto put32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto put16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 2);
    };
    const quint32 rate = static_cast<quint32>(std::max(m_rate, 1));
    out.append("RIFF");
    // The size leaves out the first 8 of the 44 header bytes. Three samples make 6 data bytes, so
    // 42 is written here and the file has 50.
    put32(36 + dataBytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(dataBytes);
    // Clamped before scaling, so a loud sample is cut instead of wrapping round: 1.5 becomes
    // 32767.
    for (float sample : m_heard)
        put16(static_cast<quint16>(static_cast<qint16>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767))));
    return out;
}

} // namespace quillmar
