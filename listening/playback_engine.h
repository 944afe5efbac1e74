#pragma once

// The player of one audio file, under the audio player's rules. The real one
// decodes with FFmpeg and plays through the audio output; tests use a fake.
// Main thread only.

#include <QObject>
#include <QString>

namespace quillmar {

class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers at once: false when the file cannot be opened or has no sound.
    virtual bool load(const QString& file) = 0;
    // Seconds; 0 until known.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Keeps the pitch.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    virtual void setVolume(float volume) = 0;
    // Silence at once; the file is let go.
    virtual void stop() = 0;

signals:
    // The last sample has been heard.
    void finished();
    // Playing cannot go on (a damaged file, no output).
    void failed(const QString& reason);
};

} // namespace quillmar
