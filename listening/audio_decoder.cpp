/*
 * Turns an audio file into chunks of mono float samples at a chosen speed. Packets are read,
 * decoded, mixed down to one channel, trimmed after a seek, pushed through a tempo filter and
 * collected in the chunk. open() has to succeed first and leaves the decoder at the start with
 * normal speed; restart() moves to another place and speed, and next() goes on from where the last
 * call stopped. They share one State, whose position counts seconds of the file, not of the
 * stretched output.
 */
#include "listening/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace quillmar {
namespace {

QString decoderError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A file that stops this far short of its stated length was cut off.
constexpr double kShortfall = 1.0;

} // namespace

// All that belongs to one open file. A failed open() swaps in an empty State, so restart() and
// next() can take a null `format` to mean that there is nothing to play.
struct AudioDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVFilterGraph* graph = nullptr;
    // Both ends belong to `graph` and are freed with it, never on their own.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* filtered = nullptr;
    int stream = -1;
    int rate = 0;
    double duration = 0;
    double position = 0; // seconds of the file decoded so far
    double skipUntil = 0; // samples before this (after a seek) are dropped
    bool drained = false;
    // Samples handed to the filter since the last restart, used as timestamps in its 1/rate time
    // base.
    qint64 pts = 0;

    ~State()
    {
        avfilter_graph_free(&graph);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&filtered);
    }

    // Builds the chain abuffer, atempo, abuffersink anew. Freeing the old graph also drops the
    // samples it still held, so after a seek no sound from the old place comes through.
    bool buildFilter(double tempo)
    {
        avfilter_graph_free(&graph);
        graph = avfilter_graph_alloc();
        // Must match the frames pushSamples makes. At 44100 Hz it reads
        // sample_rate=44100:sample_fmt=flt:channel_layout=mono:time_base=1/44100.
        const QByteArray args = QStringLiteral("sample_rate=%1:sample_fmt=flt:channel_layout=mono:time_base=1/%1")
                                    .arg(rate)
                                    .toLatin1();
        if (avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", args.constData(), nullptr, graph) < 0)
            return false;
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        AVFilterContext* stretch = nullptr;
        // Written with a decimal point whatever the locale, 1.25 as 1.250000. A speed outside 0.5
        // to 2.0 becomes the nearer bound.
        const QByteArray tempoArgs = QByteArray::number(std::clamp(tempo, 0.5, 2.0), 'f', 6);
        if (avfilter_graph_create_filter(&stretch, avfilter_get_by_name("atempo"), "tempo", tempoArgs.constData(), nullptr, graph) < 0)
            return false;
        if (avfilter_link(source, 0, stretch, 0) < 0 || avfilter_link(stretch, 0, sink, 0) < 0)
            return false;
        return avfilter_graph_config(graph, nullptr) >= 0;
    }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<State>()) {}
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const QString& file, QString* error)
{
    // Replacing the State closes whatever was opened up to the failing step.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        d = std::make_unique<State>();
        return false;
    };
    const QByteArray path = file.toUtf8();
    int code = avformat_open_input(&d->format, path.constData(), nullptr, nullptr);
    if (code < 0)
        return fail(decoderError(code));
    if ((code = avformat_find_stream_info(d->format, nullptr)) < 0)
        return fail(decoderError(code));
    const AVCodec* decoder = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream < 0 || !decoder)
        return fail(QStringLiteral("no audio stream"));
    AVStream* stream = d->format->streams[d->stream];
    d->codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d->codec, stream->codecpar);
    if ((code = avcodec_open2(d->codec, decoder, nullptr)) < 0)
        return fail(decoderError(code));
    d->rate = d->codec->sample_rate;
    if (d->rate <= 0)
        return fail(QStringLiteral("no sample rate"));
    // The stream's own length is preferred, as the container's spans all its streams. When neither
    // is stated the length stays 0, and next() then leaves out its check for a cut-off file.
    if (stream->duration != AV_NOPTS_VALUE)
        d->duration = stream->duration * av_q2d(stream->time_base);
    else if (d->format->duration != AV_NOPTS_VALUE)
        d->duration = double(d->format->duration) / AV_TIME_BASE;
    // Input and output rate are the same, so this only mixes the channels down and changes the
    // sample format.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&d->resampler, &mono, AV_SAMPLE_FMT_FLT, d->rate, &d->codec->ch_layout,
                            d->codec->sample_fmt, d->rate, 0, nullptr) < 0
        || swr_init(d->resampler) < 0)
        return fail(QStringLiteral("cannot convert the samples"));
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    d->filtered = av_frame_alloc();
    if (!d->buildFilter(1.0))
        return fail(QStringLiteral("cannot set up the speed filter"));
    return true;
}

int AudioDecoder::sampleRate() const
{
    return d->rate;
}

double AudioDecoder::duration() const
{
    return d->duration;
}

// The seek comes first, then the decoder, resampler and filter are cleared or rebuilt, since each
// may still hold sound from the old position.
bool AudioDecoder::restart(double seconds, double rate)
{
    if (!d->format)
        return false;
    seconds = std::clamp(seconds, 0.0, std::max(0.0, d->duration));
    AVStream* stream = d->format->streams[d->stream];
    // Seconds to stream ticks: with a time base of 1/44100, 2.0 s is 88200.
    const qint64 target = qint64(seconds / av_q2d(stream->time_base));
    // BACKWARD lands at or before the target, never past it where possible; pushSamples cuts the
    // surplus by `skipUntil`.
    if (av_seek_frame(d->format, d->stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Also lets the decoder take packets again after next() has sent it the end mark.
    avcodec_flush_buffers(d->codec);
    swr_free(&d->resampler);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    swr_alloc_set_opts2(&d->resampler, &mono, AV_SAMPLE_FMT_FLT, d->rate, &d->codec->ch_layout, d->codec->sample_fmt,
                        d->rate, 0, nullptr);
    swr_init(d->resampler);
    d->skipUntil = seconds;
    d->position = seconds;
    d->drained = false;
    d->pts = 0;
    return d->buildFilter(rate);
}

// Reads until the position has moved `seconds` through the file, so at speed 2.0 a request for 1 s
// gives about half a second of sound. Packets are decoded whole, so the position may run a little
// past the goal.
DecodedChunk AudioDecoder::next(double seconds)
{
    DecodedChunk chunk;
    if (!d->format) {
        chunk.error = QStringLiteral("no file");
        return chunk;
    }
    const double until = d->position + seconds;
    // Moves finished output into the chunk. The filter holds some samples back, which come out in
    // a later call or after the end mark.
    const auto pullFiltered = [&] {
        while (av_buffersink_get_frame(d->sink, d->filtered) >= 0) {
            const float* data = reinterpret_cast<const float*>(d->filtered->data[0]);
            chunk.samples.append(QVector<float>(data, data + d->filtered->nb_samples));
            av_frame_unref(d->filtered);
        }
    };
    const auto pushSamples = [&](AVFrame* decoded) -> bool {
        // A frame without a timestamp is taken to follow straight on from the last one.
        const double frameStart = decoded->pts != AV_NOPTS_VALUE
            ? decoded->pts * av_q2d(d->format->streams[d->stream]->time_base)
            : d->position;
        AVFrame* mono = av_frame_alloc();
        mono->nb_samples = decoded->nb_samples;
        mono->format = AV_SAMPLE_FMT_FLT;
        mono->sample_rate = d->rate;
        const AVChannelLayout monoLayout = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&mono->ch_layout, &monoLayout);
        av_frame_get_buffer(mono, 0);
        // Planar sound keeps one pointer per channel, and `extended_data` has them all even when
        // there are more than `data` has room for.
        const int converted = swr_convert(d->resampler, mono->data, mono->nb_samples, const_cast<const uint8_t**>(decoded->extended_data),
                                          decoded->nb_samples);
        if (converted < 0) {
            av_frame_free(&mono);
            return false;
        }
        mono->nb_samples = converted;
        // After a seek the decoder starts at a packet boundary before the target.
        const int skip = std::clamp(int(std::lround((d->skipUntil - frameStart) * d->rate)), 0, converted);
        // After a seek to 10.0 s, a frame that starts at 9.99 s at 44100 Hz loses its first 441
        // samples and the rest move to the front. A frame wholly before the target is clamped to
        // its full length and leaves nothing; one after it loses none.
        if (skip > 0) {
            float* samples = reinterpret_cast<float*>(mono->data[0]);
            std::move(samples + skip, samples + converted, samples);
            mono->nb_samples = converted - skip;
        }
        // Uses the untrimmed length because `frameStart` is the untrimmed start. The maximum keeps
        // frames before the seek target from pulling the position back.
        d->position = std::max(d->position, frameStart + double(converted) / d->rate);
        mono->pts = d->pts;
        d->pts += mono->nb_samples;
        // A frame trimmed to nothing is not passed on. The filter takes over the samples'
        // reference, but the frame itself is still freed here.
        const bool ok = mono->nb_samples == 0 || av_buffersrc_add_frame(d->source, mono) >= 0;
        av_frame_free(&mono);
        return ok;
    };

    while (!d->drained && d->position < until) {
        const int read = av_read_frame(d->format, d->packet);
        if (read == AVERROR_EOF) {
            // A null packet marks the end, on which the decoder gives up the frames it held back.
            avcodec_send_packet(d->codec, nullptr);
            while (avcodec_receive_frame(d->codec, d->frame) >= 0) {
                pushSamples(d->frame);
                av_frame_unref(d->frame);
            }
            // The end of the stream: what the filter holds is drained below
            // whether or not it took the mark.
            const int ended = av_buffersrc_add_frame(d->source, nullptr);
            (void)ended;
            // Keeps later calls from reading on past the end until restart() clears it.
            d->drained = true;
            break;
        }
        if (read < 0) {
            chunk.error = decoderError(read);
            return chunk;
        }
        // Other streams, such as a cover picture, come through the same reader, and their packets
        // must be released before the next read.
        if (d->packet->stream_index != d->stream) {
            av_packet_unref(d->packet);
            continue;
        }
        const int sent = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        if (sent < 0) {
            chunk.error = decoderError(sent);
            return chunk;
        }
        int received = 0;
        while ((received = avcodec_receive_frame(d->codec, d->frame)) >= 0) {
            const bool pushed = pushSamples(d->frame);
            av_frame_unref(d->frame);
            if (!pushed) {
                chunk.error = QStringLiteral("cannot convert the samples");
                return chunk;
            }
        }
        // EAGAIN only means that the decoder needs another packet.
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
            chunk.error = decoderError(received);
            return chunk;
        }
        pullFiltered();
    }
    pullFiltered();
    chunk.sourceEnd = d->position;
    // With a stated length of 60.0 s, a last frame ending at 58.5 s is reported as a cut-off file,
    // while one ending at 59.2 s is a normal end. Samples decoded in this call stay in the chunk
    // beside the error.
    if (d->drained) {
        if (d->duration > 0 && d->position < d->duration - kShortfall) {
            chunk.error = QStringLiteral("the file ends at %1 s of %2 s").arg(d->position, 0, 'f', 1).arg(d->duration, 0, 'f', 1);
            return chunk;
        }
        chunk.end = true;
    }
    return chunk;
}

} // namespace quillmar
