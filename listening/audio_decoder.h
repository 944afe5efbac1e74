#pragma once

// Decodes an audio file with FFmpeg into mono float samples at the file's
// own rate, stretched in time by libavfilter's atempo, which keeps the pitch.
// Not thread-safe: one thread at a time (the player's worker).

#include <QString>
#include <QVector>

#include <memory>

namespace quillmar {

struct DecodedChunk {
    QVector<float> samples;
    double sourceEnd = 0; // seconds into the file at the chunk's last sample
    bool end = false;     // the file was read to its end
    QString error;        // not empty: decoding cannot go on
};

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // False when the file cannot be opened or has no audio stream; `error`
    // then says why.
    bool open(const QString& file, QString* error = nullptr);
    int sampleRate() const;
    double duration() const;
    // Starts again at `seconds` with speed `rate` (0.5–2.0).
    bool restart(double seconds, double rate);
    // About `seconds` of the file, stretched.
    DecodedChunk next(double seconds);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace quillmar
