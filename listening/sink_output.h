#pragma once

// The audio output over the desktop's sound server (QAudioSink, float mono).
// The sink pulls samples from the queue; a buffer counts as heard once the
// sink reports having played past its last sample.

#include "listening/audio_output.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class QAudioSink;

namespace quillmar {

class SinkFeed;

class SinkAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    explicit SinkAudioOutput(QObject* parent = nullptr);
    ~SinkAudioOutput() override;

    bool open(int sampleRate) override;
    void enqueue(QVector<float> samples, Completion done = {}) override;
    void pause() override;
    void resume() override;
    bool isPaused() const override { return m_paused; }
    void setVolume(float volume) override;
    void stop() override;
    qint64 queuedFrames() const override;

private:
    friend class SinkFeed;
    struct Buffer {
        QVector<float> samples;
        Completion done;
        qint64 endFrame = 0; // in frames fed since the sink started
    };
    // Bytes for the sink, from the queue; fewer when it runs dry.
    qint64 feed(char* data, qint64 maxBytes);
    qint64 unfedFrames() const;
    void completeHeard(bool drained);
    void startSink();

    std::unique_ptr<QAudioSink> m_sink;
    SinkFeed* m_feed = nullptr;
    std::deque<Buffer> m_queue; // buffers not yet heard; the first ones may be fed already
    qsizetype m_feedBuffer = 0; // index in m_queue of the buffer being fed
    qsizetype m_feedOffset = 0; // samples of it already fed
    qint64 m_framesFed = 0;
    QTimer m_poll;
    int m_rate = 0;
    float m_volume = 1;
    bool m_paused = false;
};

// The process's one output: the sound server's, unless a program put
// another in its place first (the probe's WAV capture).
AudioOutput& sharedAudioOutput();
void setSharedAudioOutput(AudioOutput* output);

} // namespace quillmar
