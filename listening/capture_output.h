#pragma once

// An audio output that plays nothing: it keeps what would have been heard.
// Each queued buffer is "heard" on a later turn of the event loop, one
// buffer a turn, in order, so that code waiting for completions runs as it
// would against a device, only faster. For tests and for writing WAV files.

#include "listening/audio_output.h"

#include <QTimer>

#include <deque>

namespace quillmar {

class CaptureAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    explicit CaptureAudioOutput(QObject* parent = nullptr);

    bool open(int sampleRate) override;
    void enqueue(QVector<float> samples, Completion done = {}) override;
    void pause() override;
    void resume() override;
    bool isPaused() const override { return m_paused; }
    void setVolume(float volume) override { m_volume = volume; }
    void stop() override;
    qint64 queuedFrames() const override;

    int sampleRate() const { return m_rate; }
    float volume() const { return m_volume; }
    // Everything heard so far, at `sampleRate`.
    const QVector<float>& heard() const { return m_heard; }
    // Answers false from `open` from now on, as a device that cannot open.
    bool refuseToOpen = false;

    // The heard samples as a 16-bit mono WAV file.
    QByteArray wav() const;

private:
    void hearNext();

    struct Buffer {
        QVector<float> samples;
        Completion done;
    };
    std::deque<Buffer> m_queue;
    QVector<float> m_heard;
    QTimer m_turn;
    int m_rate = 0;
    float m_volume = 1;
    bool m_paused = false;
};

} // namespace quillmar
