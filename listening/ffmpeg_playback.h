#pragma once

// Plays one audio file through the audio output: decoding and stretching run
// on a worker thread a quarter second at a time, and about a second is kept
// queued ahead. The position is the file time of the last chunk heard.

#include "listening/playback_engine.h"

#include <QThreadPool>

#include <memory>

namespace quillmar {

class AudioDecoder;
class AudioOutput;

class FfmpegPlayback final : public PlaybackEngine {
    Q_OBJECT
public:
    explicit FfmpegPlayback(AudioOutput& output, QObject* parent = nullptr);
    ~FfmpegPlayback() override;

    bool load(const QString& file) override;
    double duration() const override { return m_duration; }
    double currentTime() const override { return m_heard; }
    void setCurrentTime(double seconds) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    void setVolume(float volume) override;
    void stop() override;

private:
    // Drops what is queued and decodes again from the heard position.
    void restart();
    void fill();

    AudioOutput& m_output;
    QThreadPool m_worker;
    std::shared_ptr<AudioDecoder> m_decoder;
    int m_sampleRate = 0;
    double m_duration = 0;
    double m_heard = 0;
    double m_rate = 1;
    bool m_playing = false;
    bool m_started = false;
    bool m_decoding = false; // a chunk is being made
    bool m_ended = false;    // the last chunk is queued
    quint64 m_generation = 0;
};

} // namespace quillmar
