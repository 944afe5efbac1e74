/*
 * Encodes mono float samples to AAC in an MPEG-4 file as they arrive, and separately reads back
 * what an audio file holds. write() opens the file on its first call, gathers samples in one
 * reusable frame and calls encode() when that frame is full. finish() must follow the last write:
 * it sends the short remainder, drains the encoder, writes the trailer and closes the file. The
 * FFmpeg objects live in a State, which m_state holds only once open() has gone through to its
 * end.
 */
#include "listening/aac_writer.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace quillmar {
namespace {

QString ffmpegError(int code)
{
    // av_strerror writes a generic message for a code it does not know, so the text is usable
    // either way.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

// Everything FFmpeg allocates for one output file. The free functions accept null, so open() can
// return at any step and the destructor releases just what exists by then.
struct AacFileWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int frameSize = 1024;
    int filled = 0; // samples waiting in `frame` for the encoder
    // Timestamp of the next frame, counted in samples because the codec's time base is 1/rate:
    // full frames of 1024 get 0, 1024, 2048.
    qint64 nextPts = 0;
    bool headerWritten = false;
    bool finished = false;

    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // finish() closes pb and leaves it null, so this closes the file only when writing
            // stopped before that. avformat_free_context does not close it.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

AacFileWriter::AacFileWriter(QString path, int sampleRate) : m_path(std::move(path)), m_rate(sampleRate) {}

AacFileWriter::~AacFileWriter() = default;

bool AacFileWriter::started() const
{
    return m_state != nullptr;
}

// Builds everything in a local State and hands it to m_state last, so after a failure started()
// stays false and the next write() begins anew. The order counts: the encoder must be open before
// its parameters are copied to the stream, and the header needs both the stream and the open file.
bool AacFileWriter::open()
{
    // FFmpeg's notes (the ".part" name, the coder's statistics) are not ours
    // to print; its errors reach us as return codes.
    av_log_set_level(AV_LOG_ERROR);
    auto state = std::make_unique<State>();
    const QByteArray path = QFile::encodeName(m_path);
    int rc = avformat_alloc_output_context2(&state->format, nullptr, "ipod", path.constData());
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (rc < 0 || !aac) {
        m_error = QStringLiteral("no AAC encoder or MPEG-4 muxer");
        return false;
    }
    state->codec = avcodec_alloc_context3(aac);
    // Planar float with one channel is a plain run of floats, which is why write() can copy the
    // caller's samples unchanged.
    state->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    state->codec->sample_rate = m_rate;
    state->codec->bit_rate = 64000;
    av_channel_layout_default(&state->codec->ch_layout, 1);
    state->codec->time_base = AVRational{1, m_rate};
    // MPEG-4 keeps the codec's setup data in the file's header, not in the packets. The flag has
    // to be set before avcodec_open2 to have an effect.
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        state->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    rc = avcodec_open2(state->codec, aac, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the call succeeded.
    av_dict_free(&options);
    if (rc < 0) {
        m_error = ffmpegError(rc);
        return false;
    }
    state->stream = avformat_new_stream(state->format, nullptr);
    avcodec_parameters_from_context(state->stream->codecpar, state->codec);
    // Only a hint: avformat_write_header may settle on another time base, so encode() rescales
    // each packet.
    state->stream->time_base = state->codec->time_base;
    rc = avio_open(&state->format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        m_error = ffmpegError(rc);
        return false;
    }
    rc = avformat_write_header(state->format, nullptr);
    if (rc < 0) {
        m_error = ffmpegError(rc);
        return false;
    }
    state->headerWritten = true;
    // One frame buffer for the whole file: samples are copied straight into
    // it from the caller's buffer, a frame's worth at a time.
    state->frameSize = state->codec->frame_size > 0 ? state->codec->frame_size : 1024;
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->frame || !state->packet || !newFrame(*state)) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    m_state = std::move(state);
    return true;
}

// Gives the frame a buffer of frameSize samples. Format, layout and sample count are set first
// because av_frame_get_buffer works out the size from them.
bool AacFileWriter::newFrame(State& s)
{
    av_frame_unref(s.frame);
    s.frame->format = AV_SAMPLE_FMT_FLTP;
    s.frame->sample_rate = m_rate;
    av_channel_layout_default(&s.frame->ch_layout, 1);
    s.frame->nb_samples = s.frameSize;
    s.filled = 0;
    return av_frame_get_buffer(s.frame, 0) >= 0;
}

// With frames of 1024, a first call with 1500 samples encodes one frame and leaves 476 waiting.
// The next call fills up from there, so callers may pass buffers of any length.
bool AacFileWriter::write(const float* samples, qint64 frames)
{
    if (!m_state && !open())
        return false;
    State& s = *m_state;
    while (frames > 0) {
        // The encoder may still hold the last frame it was sent.
        if (s.filled == 0 && av_frame_make_writable(s.frame) < 0) {
            m_error = QStringLiteral("out of memory");
            return false;
        }
        const int count = int(std::min<qint64>(frames, s.frameSize - s.filled));
        std::copy_n(samples, count, reinterpret_cast<float*>(s.frame->data[0]) + s.filled);
        s.filled += count;
        samples += count;
        frames -= count;
        if (s.filled == s.frameSize && !encode(false))
            return false;
    }
    return true;
}

// Sends the filled frame (with `flush`, a last short one and then the end)
// and writes every packet the encoder has ready.
bool AacFileWriter::encode(bool flush)
{
    State& s = *m_state;
    if (s.filled > 0) {
        // A short last frame states its real length, so leftovers of the previous frame behind it
        // are not encoded.
        s.frame->nb_samples = s.filled;
        s.frame->pts = s.nextPts;
        s.nextPts += s.filled;
        s.filled = 0;
        const int rc = avcodec_send_frame(s.codec, s.frame);
        if (rc < 0) {
            m_error = ffmpegError(rc);
            return false;
        }
        // Back to the full size, since av_frame_make_writable sizes a replacement buffer by this
        // count.
        s.frame->nb_samples = s.frameSize;
    }
    if (flush)
        avcodec_send_frame(s.codec, nullptr);
    for (;;) {
        int rc = avcodec_receive_packet(s.codec, s.packet);
        // One frame sent may yield no packet or several. EAGAIN means the encoder wants more
        // input, EOF that a flush has given up its last packet; both are success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            m_error = ffmpegError(rc);
            return false;
        }
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        // Takes over the packet's data and leaves the packet blank, so it serves the next round
        // without an unref.
        rc = av_interleaved_write_frame(s.format, s.packet);
        if (rc < 0) {
            m_error = ffmpegError(rc);
            return false;
        }
    }
}

// When nothing was written there is no file to close, and that counts as success. A repeated call
// does no work and answers by whether an error is on record.
bool AacFileWriter::finish()
{
    if (!m_state)
        return true;
    if (m_state->finished)
        return m_error.isEmpty();
    m_state->finished = true;
    if (!encode(true))
        return false;
    // Writes the index that players need to find the packets, so it comes after the last of them.
    const int rc = av_write_trailer(m_state->format);
    if (rc < 0) {
        m_error = ffmpegError(rc);
        return false;
    }
    // Closed here and not left to the destructor, so that an error in writing out the last
    // buffered bytes is reported.
    if (avio_closep(&m_state->format->pb) < 0) {
        m_error = QStringLiteral("the file could not be closed");
        return false;
    }
    return true;
}

// With `countFrames` the first stream is decoded from start to end to count its samples; otherwise
// `frames` stays 0.
AudioFileInfo readAudioFileInfo(const QString& path, bool countFrames)
{
    AudioFileInfo info;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        avformat_close_input(&format);
        return info;
    }
    const AVStream* stream = format->streams[0];
    const AVCodecParameters* parameters = stream->codecpar;
    info.container = QString::fromLatin1(format->iformat->name);
    info.codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
    info.channels = parameters->ch_layout.nb_channels;
    info.sampleRate = parameters->sample_rate;
    info.bitRate = parameters->bit_rate;
    // The container's length counts in AV_TIME_BASE units, a million to the second: 90500000
    // becomes 90.5.
    if (format->duration != AV_NOPTS_VALUE)
        info.duration = double(format->duration) / AV_TIME_BASE;
    if (countFrames) {
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (codec && avcodec_parameters_to_context(codec, parameters) >= 0 && avcodec_open2(codec, decoder, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            // Empties the decoder of finished frames. It runs after each accepted packet and once
            // more after the end mark, when the decoder gives up what it held back.
            auto take = [&] {
                while (avcodec_receive_frame(codec, frame) >= 0)
                    info.frames += frame->nb_samples;
            };
            while (av_read_frame(format, packet) >= 0) {
                // The decoder drops the start-up frames the file's edit list
                // marks as skipped.
                if (avcodec_send_packet(codec, packet) >= 0)
                    take();
                av_packet_unref(packet);
            }
            avcodec_send_packet(codec, nullptr);
            take();
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        avcodec_free_context(&codec);
    }
    avformat_close_input(&format);
    return info;
}

} // namespace quillmar
