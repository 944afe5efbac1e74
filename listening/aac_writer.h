#pragma once

#include <QString>

#include <memory>

namespace quillmar {

// Where rendered sound goes, one buffer after another.
class SoundWriter {
public:
    virtual ~SoundWriter() = default;
    // False when the samples could not be written; `error` says why.
    virtual bool write(const float* samples, qint64 frames) = 0;
    virtual QString error() const = 0;
};

// Mono AAC at 64 kbit/s in an MPEG-4 file, through FFmpeg's own encoder with
// its fast coder. The container is chosen by name, not from the file name,
// because the file is written under a name that ends in ".part". The file is
// created at the first write, so a rendering that writes nothing leaves none.
class AacFileWriter final : public SoundWriter {
public:
    AacFileWriter(QString path, int sampleRate);
    ~AacFileWriter() override;

    bool write(const float* samples, qint64 frames) override;
    QString error() const override { return m_error; }
    // Encodes what is left and closes the file. False on failure.
    bool finish();
    bool started() const;

private:
    struct State;
    bool open();
    bool newFrame(State& state);
    bool encode(bool flush);

    QString m_path;
    int m_rate;
    QString m_error;
    std::unique_ptr<State> m_state;
};

// What an audio file holds, as FFmpeg reads it.
struct AudioFileInfo {
    QString container;
    QString codec;
    int channels = 0;
    int sampleRate = 0;
    qint64 bitRate = 0;
    double duration = 0;
    // Samples decoded, after the encoder's start-up frames are taken off.
    qint64 frames = 0;
};

// Empty container when the file cannot be read.
AudioFileInfo readAudioFileInfo(const QString& path, bool countFrames = false);

} // namespace quillmar
