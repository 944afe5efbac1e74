#pragma once

// The one queue of sound the program plays. The system voice, the built-in
// voice and audio files all hand it mono float buffers at their own rate, and
// learn when each buffer has been heard. Main thread only; completions run on
// the main thread, in queue order.

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace quillmar {

class AudioOutput : public QObject {
    Q_OBJECT
public:
    // What became of a queued buffer: heard to its last sample, or dropped.
    enum class Outcome { heard, dropped };
    using Completion = std::function<void(Outcome)>;

    using QObject::QObject;

    // Makes the output ready for buffers of this many frames a second. A rate
    // other than the current one drops what is queued first. Answers false
    // when no output can be opened; `failed` then says why.
    virtual bool open(int sampleRate) = 0;

    // Queues samples after those already queued. `done` runs once the last
    // sample has been heard, or when the buffer is dropped.
    virtual void enqueue(QVector<float> samples, Completion done = {}) = 0;

    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;

    // 0 to 1.
    virtual void setVolume(float volume) = 0;

    // Silence at once: every queued buffer is dropped and its completion runs
    // with Outcome::dropped, in queue order.
    virtual void stop() = 0;

    // Frames queued and not yet heard.
    virtual qint64 queuedFrames() const = 0;

signals:
    void failed(const QString& reason);
};

} // namespace quillmar
