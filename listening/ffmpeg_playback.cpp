/*
 * Feeds one file's sound from a decoder to the audio output. fill asks the worker for one chunk at
 * a time; its continuation, back on this object's thread, queues the samples and calls fill again,
 * as does each chunk heard, until enough is queued or the last chunk is in. The generation number
 * ties these callbacks to one run: restart and stop raise it, so late results of an earlier run
 * are dropped. load must succeed before play does anything.
 */
#include "listening/ffmpeg_playback.h"

#include "listening/audio_decoder.h"
#include "listening/audio_output.h"

#include <QPointer>
#include <QtConcurrent>

namespace quillmar {
namespace {

constexpr double kChunkSeconds = 0.25;
constexpr double kAheadSeconds = 1.0;

} // namespace

FfmpegPlayback::FfmpegPlayback(AudioOutput& output, QObject* parent) : PlaybackEngine(parent), m_output(output)
{
    // One thread runs the decoder's jobs in the order given, so the decoder is never used by two
    // at once.
    m_worker.setMaxThreadCount(1);
}

FfmpegPlayback::~FfmpegPlayback()
{
    // Stopping first makes callbacks stale; the wait then lets a running decode end before the
    // members go.
    stop();
    m_worker.waitForDone();
}

bool FfmpegPlayback::load(const QString& file)
{
    auto decoder = std::make_shared<AudioDecoder>();
    if (!decoder->open(file))
        return false;
    m_decoder = std::move(decoder);
    m_sampleRate = m_decoder->sampleRate();
    m_duration = m_decoder->duration();
    return true;
}

void FfmpegPlayback::play()
{
    if (!m_decoder)
        return;
    m_playing = true;
    if (!m_started) {
        m_started = true;
        if (!m_output.open(m_sampleRate)) {
            m_playing = false;
            emit failed(QStringLiteral("no sound output"));
            return;
        }
        restart();
    }
    m_output.resume();
}

void FfmpegPlayback::pause()
{
    m_playing = false;
    if (m_started)
        m_output.pause();
}

void FfmpegPlayback::setCurrentTime(double seconds)
{
    m_heard = std::clamp(seconds, 0.0, std::max(0.0, m_duration));
    if (m_started)
        restart();
}

void FfmpegPlayback::setRate(double rate)
{
    m_rate = std::clamp(rate, 0.5, 2.0);
    if (m_started)
        restart();
}

void FfmpegPlayback::setVolume(float volume)
{
    m_output.setVolume(volume);
}

void FfmpegPlayback::stop()
{
    ++m_generation;
    if (m_started) {
        m_output.stop();
        // Lifts an earlier pause, which would otherwise outlast this playback on an output it does
        // not own.
        m_output.resume();
    }
    m_started = false;
    m_playing = false;
    m_decoder.reset();
}

void FfmpegPlayback::restart()
{
    // Raised before the output is stopped, so that callbacks for the dropped chunks already count
    // as stale.
    ++m_generation;
    m_output.stop();
    // A stale continuation returns without clearing this flag, so unless it is cleared here fill
    // would wait for ever.
    m_decoding = false;
    m_ended = false;
    // The job's own share keeps the decoder alive if stop resets the member meanwhile. It is
    // queued ahead of fill's first request, so that chunk comes from the new position and rate.
    const std::shared_ptr<AudioDecoder> decoder = m_decoder;
    (void)QtConcurrent::run(&m_worker, [decoder, at = m_heard, rate = m_rate] { decoder->restart(at, rate); });
    fill();
}

void FfmpegPlayback::fill()
{
    // At 44100 Hz a new chunk is requested until more than 44100 frames are queued.
    if (!m_decoder || m_decoding || m_ended || m_output.queuedFrames() > kAheadSeconds * m_sampleRate)
        return;
    m_decoding = true;
    const QPointer<FfmpegPlayback> self(this);
    const quint64 generation = m_generation;
    QtConcurrent::run(&m_worker, [decoder = m_decoder] { return decoder->next(kChunkSeconds); })
        .then(this, [self, generation](const DecodedChunk& chunk) {
            if (!self || generation != self->m_generation)
                return;
            self->m_decoding = false;
            if (!chunk.error.isEmpty()) {
                // What is queued still plays out; the failure is reported at once.
                emit self->failed(chunk.error);
                return;
            }
            self->m_ended = chunk.end;
            const double end = chunk.sourceEnd;
            const bool last = chunk.end;
            self->m_output.enqueue(chunk.samples, [self, generation, end, last](AudioOutput::Outcome outcome) {
                if (!self || generation != self->m_generation || outcome != AudioOutput::Outcome::heard)
                    return;
                // The position moves only when a whole chunk has been heard, so a rate change in
                // mid-chunk repeats that chunk's beginning.
                self->m_heard = end;
                if (last) {
                    self->m_playing = false;
                    emit self->finished();
                    return;
                }
                self->fill();
            });
            self->fill();
        });
}

} // namespace quillmar
