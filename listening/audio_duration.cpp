/*
 * Finds how long an article's audio file plays and remembers the answer by path. audioDuration()
 * checks the id, looks up the file's size and modification time, and goes to
 * detail::readAudioDuration() only when they differ from the kept entry. The cache and the count
 * of reads are shared by the whole process without a lock.
 */
#include "listening/audio_duration.h"

#include "listening/state/audio_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace quillmar {
namespace {

// `seconds` may be empty: a file that gave no length is remembered as such and not opened again
// until it changes.
struct Known {
    qint64 size = 0;
    QDateTime modified;
    std::optional<double> seconds;
};

int reads = 0;

QHash<QString, Known>& knownDurations()
{
    static QHash<QString, Known> known;
    return known;
}

} // namespace

namespace detail {

int audioDurationReads()
{
    return reads;
}

void forgetAudioDurations()
{
    knownDurations().clear();
}

std::optional<double> readAudioDuration(const QString& path)
{
    // Counted before the file is opened, so failed attempts count too.
    ++reads;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // The header alone: the container's index gives the stream's length
    // without decoding a frame.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // Ticks times the time base: 2646000 ticks of 1/44100 s are 60 s. The container's length
        // is the fallback.
        if (stream->duration != AV_NOPTS_VALUE && stream->time_base.den > 0)
            seconds = double(stream->duration) * av_q2d(stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE)
            seconds = double(format->duration) / AV_TIME_BASE;
        // The first audio stream settles the answer, even when it has no length.
        break;
    }
    avformat_close_input(&format);
    if (seconds && (!std::isfinite(*seconds) || *seconds < 0))
        return std::nullopt;
    return seconds;
}

} // namespace detail

std::optional<double> audioDuration(const QString& id, const QString& folder)
{
    // The id becomes part of a path, so it is checked before the path is built.
    if (!isAudioFileId(id) || folder.isEmpty())
        return std::nullopt;
    QHash<QString, Known>& known = knownDurations();
    const QString path = QDir(folder).filePath(QStringLiteral("Audio/%1.m4a").arg(id));
    const QFileInfo info(path);
    if (!info.isFile()) {
        // Drops the entry of a file that is gone, so the cache does not keep it.
        known.remove(path);
        return std::nullopt;
    }
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    if (const auto found = known.constFind(path);
        found != known.cend() && found->size == size && found->modified == modified)
        return found->seconds;
    const std::optional<double> seconds = detail::readAudioDuration(path);
    known.insert(path, {size, modified, seconds});
    return seconds;
}

} // namespace quillmar
