/*
 * Gives tests control over when audio counts as heard and over the engine a voice loads. Buffers
 * wait with their completions until a test hears or drops them, and the voice is built over a
 * temporary folder with an engine that can be handed out once. Conditions that depend on the event
 * loop are awaited by pumping it up to a deadline.
 */
#include "listening/tests/support/voice_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

namespace quillmar::testing {

void RecordingOutput::enqueue(QVector<float> samples, Completion done)
{
    const bool silent = std::all_of(samples.cbegin(), samples.cend(), [](float s) { return s == 0; });
    // This history is not shortened when buffers are heard or dropped; only m_buffers is.
    queued.append(samples.size());
    m_buffers.append({samples.size(), silent, std::move(done)});
}

void RecordingOutput::stop()
{
    ++stops;
    // The queue is emptied before any completion runs, so a buffer enqueued from within one
    // survives this stop.
    const QList<Buffer> dropped = std::exchange(m_buffers, {});
    for (const Buffer& buffer : dropped) {
        if (buffer.done)
            buffer.done(Outcome::dropped);
    }
}

qint64 RecordingOutput::queuedFrames() const
{
    qint64 frames = 0;
    for (const Buffer& buffer : m_buffers)
        frames += buffer.frames;
    return frames;
}

bool RecordingOutput::hearNext()
{
    if (m_buffers.isEmpty())
        return false;
    // Taken off first, so the completion sees the queue without it and may enqueue more.
    const Buffer buffer = m_buffers.takeFirst();
    if (buffer.done)
        buffer.done(Outcome::heard);
    return true;
}

void RecordingOutput::hearAll()
{
    // Buffers that completions add on the way are heard as well, so this ends only once they stop
    // adding.
    while (hearNext()) {
    }
}

FakeVoice::FakeVoice(bool installed, int sampleRate, int framesPerCharacter)
{
    const QString bundled = folder.path() + QStringLiteral("/bundle/model");
    QDir().mkpath(bundled);
    if (installed) {
        // The file stays empty: the loader below ignores its path and hands over the fake engine.
        QFile vocoder(bundled + QStringLiteral("/vocoder.int8.onnx"));
        vocoder.open(QIODevice::WriteOnly);
    }
    pending = std::make_unique<FakeVoiceEngine>(sampleRate, framesPerCharacter);
    // The plain pointer is taken now because loading moves `pending` away, and tests still need to
    // reach the engine.
    engine = pending.get();
    VoicePlaces places{bundled, folder.path() + QStringLiteral("/voices")};
    voice = std::make_unique<QuillmarVoice>(places, VoiceSource{}, [this](const QString&) {
        ++loads;
        // A second load fails with an error but is still counted in `loads`.
        if (!pending)
            return Result<std::unique_ptr<VoiceEngine>, QString>(QStringLiteral("loaded twice"));
        return Result<std::unique_ptr<VoiceEngine>, QString>(std::unique_ptr<VoiceEngine>(std::move(pending)));
    });
    voice->setOutput(&output);
}

bool waitUntil(const std::function<bool()>& done, int deadlineMs)
{
    QDeadlineTimer deadline(deadlineMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace quillmar::testing
