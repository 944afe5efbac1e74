/*
 * Plays queued float samples through a QAudioSink that pulls them, and tells each buffer's owner
 * whether it was heard or dropped. enqueue() adds to the queue and starts the sink if it is at
 * rest; the sink reads through SinkFeed, which calls feed(). Fed buffers stay in the queue until
 * completeHeard(), run by a timer and by the sink going idle, finds them played. open() has to
 * come before enqueue(), as it drops what was queued when it makes a new sink.
 */
#include "listening/sink_output.h"

#include "platform/log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace quillmar {

// The device the sink pulls from: reads come straight from the queue.
class SinkFeed final : public QIODevice {
public:
    explicit SinkFeed(SinkAudioOutput& output) : m_output(output) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Counts bytes, not frames: 480 unfed frames are 1920 bytes, plus what QIODevice has already
    // read into its own buffer.
    qint64 bytesAvailable() const override
    {
        return (m_output.unfedFrames() * qint64(sizeof(float))) + QIODevice::bytesAvailable();
    }

protected:
    // An empty queue gives 0, which for a sequential device means nothing for now; -1 would mean
    // the end or an error.
    qint64 readData(char* data, qint64 maxBytes) override { return m_output.feed(data, maxBytes); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SinkAudioOutput& m_output;
};

namespace {

constexpr int kPollMilliseconds = 20;
AudioOutput* g_shared = nullptr;

} // namespace

SinkAudioOutput::SinkAudioOutput(QObject* parent) : AudioOutput(parent)
{
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, [this] { completeHeard(false); });
}

SinkAudioOutput::~SinkAudioOutput()
{
    // The sink reads through the feed, so it has to stop before the feed is deleted.
    if (m_sink)
        m_sink->stop();
    delete m_feed;
}

bool SinkAudioOutput::open(int sampleRate)
{
    // The same rate keeps the sink and its queue. Another rate drops the queue, whose samples were
    // made for the old one.
    if (m_sink && sampleRate == m_rate)
        return true;
    stop();
    m_sink.reset();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        logLine(QStringLiteral("audio"), QStringLiteral("no sound output device"));
        emit failed(QStringLiteral("no sound output device"));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setVolume(m_volume);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            completeHeard(true);
        // Running dry is normal between buffers, so an underrun is no failure. For other errors,
        // failed goes out before stop() reports the buffers as dropped.
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError
            && m_sink->error() != QAudio::UnderrunError) {
            emit failed(QStringLiteral("the sound output stopped (error %1)").arg(int(m_sink->error())));
            stop();
        }
    });
    if (!m_feed)
        m_feed = new SinkFeed(*this);
    m_rate = sampleRate;
    return true;
}

void SinkAudioOutput::startSink()
{
    // The sink's played time starts again with start(), so the fed count has to restart too for
    // the two to be comparable.
    m_framesFed = 0;
    m_sink->start(m_feed);
    if (m_sink->error() == QAudio::OpenError) {
        emit failed(QStringLiteral("the sound output could not open"));
        stop();
        return;
    }
    // Sound queued during a pause starts the sink but waits in it until resume().
    if (m_paused)
        m_sink->suspend();
    m_poll.start();
}

void SinkAudioOutput::enqueue(QVector<float> samples, Completion done)
{
    m_queue.push_back({std::move(samples), std::move(done), 0});
    if (!m_sink)
        return;
    const QAudio::State state = m_sink->state();
    if (state == QAudio::StoppedState || state == QAudio::IdleState) {
        // The sink stops pulling once it ran dry; everything fed so far has
        // been heard, so the frame count starts again.
        if (state == QAudio::IdleState)
            m_sink->stop();
        startSink();
    }
}

// Hands out whole frames only, across buffer borders. With buffers of 3 and 5 frames and room for
// 18 bytes, it takes 3 and then 1, marks the first buffer's end at frame 3, leaves m_feedOffset at
// 1 and returns 16.
qint64 SinkAudioOutput::feed(char* data, qint64 maxBytes)
{
    qint64 written = 0;
    const qint64 frameBytes = sizeof(float);
    while (written + frameBytes <= maxBytes && m_feedBuffer < qsizetype(m_queue.size())) {
        Buffer& buffer = m_queue[m_feedBuffer];
        const qsizetype left = buffer.samples.size() - m_feedOffset;
        const qsizetype take = std::min<qsizetype>(left, (maxBytes - written) / frameBytes);
        // An empty buffer has no storage at all; it still has to be passed
        // over so its end is counted.
        if (take > 0)
            std::memcpy(data + written, buffer.samples.constData() + m_feedOffset, take * frameBytes);
        written += take * frameBytes;
        m_feedOffset += take;
        m_framesFed += take;
        if (m_feedOffset == buffer.samples.size()) {
            buffer.endFrame = m_framesFed;
            ++m_feedBuffer;
            m_feedOffset = 0;
        }
    }
    return written;
}

void SinkAudioOutput::completeHeard(bool drained)
{
    if (!m_sink)
        return;
    // Half a second at 24000 gives 500000 * 24000 / 1000000 = 12000 frames, so a buffer ending at
    // frame 12000 is done and one ending at 12001 waits. The product needs 64 bits.
    const qint64 played = m_sink->processedUSecs() * m_rate / 1'000'000;
    // Only fully fed buffers are looked at: the endFrame of the others is still 0 and would pass
    // as played. When drained, the clock is ignored, since rounding down could leave the last
    // buffer a frame short.
    while (m_feedBuffer > 0 && !m_queue.empty()) {
        Buffer& front = m_queue.front();
        if (!drained && front.endFrame > played)
            break;
        // The buffer leaves the queue before its completion runs, because the completion may call
        // enqueue() or stop() and change the queue.
        Completion done = std::move(front.done);
        m_queue.pop_front();
        --m_feedBuffer;
        if (done)
            done(Outcome::heard);
        if (!m_sink)
            return; // a completion stopped the output
    }
    if (m_queue.empty())
        m_poll.stop();
}

void SinkAudioOutput::pause()
{
    // The flag is kept even when the sink is not active, so that startSink() can apply it later.
    m_paused = true;
    if (m_sink && m_sink->state() == QAudio::ActiveState)
        m_sink->suspend();
}

void SinkAudioOutput::resume()
{
    m_paused = false;
    if (m_sink && m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
}

void SinkAudioOutput::setVolume(float volume)
{
    m_volume = volume;
    if (m_sink)
        m_sink->setVolume(volume);
}

void SinkAudioOutput::stop()
{
    m_poll.stop();
    if (m_sink)
        m_sink->stop();
    // The queue is emptied and the positions reset before any completion runs, so a completion
    // that queues new sound works on a fresh queue and does not disturb this loop.
    std::deque<Buffer> dropped;
    dropped.swap(m_queue);
    m_feedBuffer = 0;
    m_feedOffset = 0;
    m_framesFed = 0;
    for (Buffer& buffer : dropped) {
        if (buffer.done)
            buffer.done(Outcome::dropped);
    }
}

// Counts every buffer not yet reported as heard at its full length, including samples already fed.
qint64 SinkAudioOutput::queuedFrames() const
{
    qint64 frames = 0;
    for (const Buffer& buffer : m_queue)
        frames += buffer.samples.size();
    return frames;
}

qint64 SinkAudioOutput::unfedFrames() const
{
    // Starts below zero to take off the fed part of the current buffer: 1 of 5 fed gives -1 + 5 =
    // 4.
    qint64 frames = -m_feedOffset;
    for (qsizetype i = m_feedBuffer; i < qsizetype(m_queue.size()); ++i)
        frames += m_queue[i].samples.size();
    return std::max<qint64>(frames, 0);
}

AudioOutput& sharedAudioOutput()
{
    if (!g_shared)
        g_shared = new SinkAudioOutput(QCoreApplication::instance());
    return *g_shared;
}

void setSharedAudioOutput(AudioOutput* output)
{
    // The previous output is not deleted, and references already handed out still point to it.
    // Null makes the next sharedAudioOutput() create a new one.
    g_shared = output;
}

} // namespace quillmar
