/*
 * Encodes a computed sine wave as AAC with FFmpeg and muxes it into an MPEG-4 file. Samples go
 * into a frame, the frame into the encoder, and finished packets from there into the muxer. The
 * outcome of the guarded steps gathers in one flag, so a failing step skips the guarded ones after
 * it while the releases at the end still run.
 */
#include "listening/tests/support/aac_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <numbers>

namespace quillmar::testing {

bool writeToneFile(const QString& path, double seconds, double frequency, int sampleRate)
{
    const QByteArray name = path.toUtf8();
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "ipod", name.constData()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = sampleRate;
    encoder->bit_rate = 48000;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&encoder->ch_layout, &mono);
    // One tick is one sample, so the running sample index serves directly as a frame's pts.
    encoder->time_base = AVRational{1, sampleRate};
    av_opt_set(encoder->priv_data, "aac_coder", "fast", 0);
    // Such containers keep the codec's setup data in their own header; the flag has to be set
    // before the encoder opens.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(encoder, codec, nullptr) >= 0;
    ok = ok && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    stream->time_base = encoder->time_base;
    ok = ok && avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    // The muxer moves the index to the front when the trailer is written.
    av_dict_set(&options, "movflags", "+faststart", 0);
    ok = ok && avformat_write_header(format, &options) >= 0;
    av_dict_free(&options);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) >= 0) {
            // Writing the header may have changed the stream's time base, so timestamps are
            // converted from the encoder's.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    const qint64 total = qint64(seconds * sampleRate);
    for (qint64 at = 0; ok && at < total; at += encoder->frame_size) {
        // The last frame may be short: one second at 22050 Hz in frames of 1024 is 21 full frames
        // and one of 546.
        frame->nb_samples = int(std::min<qint64>(encoder->frame_size, total - at));
        frame->format = encoder->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &mono);
        av_frame_get_buffer(frame, 0);
        float* samples = reinterpret_cast<float*>(frame->data[0]);
        // The phase comes from the absolute index, which keeps the wave unbroken across frames.
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * frequency * double(at + i) / sampleRate));
        frame->pts = at;
        ok = avcodec_send_frame(encoder, frame) >= 0;
        av_frame_unref(frame);
        drain();
    }
    // A null frame makes the encoder give up what it still holds; those packets must be written
    // before the trailer.
    avcodec_send_frame(encoder, nullptr);
    drain();
    ok = ok && av_write_trailer(format) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

} // namespace quillmar::testing
