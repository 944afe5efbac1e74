/*
 * Plays one file at a time through an engine that open() makes anew and stop() lets go. A ticker
 * reads the engine's clock four times a second and derives from it the current block, the stored
 * position and the published times; a jump runs the same tick at once. Remote commands go through
 * the owner's hooks where these are set, else straight to the player's own methods. When a file
 * ends or fails, its callback is copied first and run last, because stop() clears the callbacks of
 * the request.
 */
#include "listening/audio_player.h"

#include "listening/listening_speeds.h"
#include "listening/state/audio_files.h"
#include "listening/voice_rules.h"
#include "platform/defaults.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace quillmar {
namespace {

constexpr int kTickMilliseconds = 250;
constexpr double kSkipForward = 30;
constexpr double kSkipBackward = 15;

} // namespace

// Searches from the end, so `times` must ascend; an empty list gives 0. With times 0, 4 and 9, a
// clock at 3.96 is already in block 1, as 4 <= 4.01, while 3.9 is still in block 0. Of blocks that
// share a start the last is chosen: a block without speech carries the time of the one after it.
int blockAt(const QList<double>& times, double seconds)
{
    for (qsizetype i = times.size() - 1; i >= 0; --i) {
        if (times[i] <= seconds + 0.05)
            return static_cast<int>(i);
    }
    return 0;
}

double playerRate(double rate)
{
    return std::clamp(rate, 0.5, 2.0);
}

AudioPlayer::AudioPlayer(EngineFactory makeEngine, QObject* parent)
    : QObject(parent), m_makeEngine(std::move(makeEngine))
{
    m_ticker.setInterval(kTickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &AudioPlayer::tick);
}

AudioPlayer::~AudioPlayer() = default;

QString AudioPlayer::positionKey() const
{
    // An id from a synced file becomes a settings key only when it could be
    // an article's.
    return isAudioFileId(m_id) ? QStringLiteral("audioPos:") + m_id : QString();
}

void AudioPlayer::storePosition(double seconds)
{
    if (const QString key = positionKey(); !key.isEmpty())
        Defaults::shared().setValue(key, seconds);
}

// The earlier file is let go before the new one is tried, so an answer of false leaves no file
// open.
bool AudioPlayer::open(Request request)
{
    // Must run before m_id is replaced: it stores the old engine's position under the id still
    // held.
    stop();
    std::unique_ptr<PlaybackEngine> engine = m_makeEngine ? m_makeEngine() : nullptr;
    if (!engine || !engine->load(request.file))
        return false;
    connect(engine.get(), &PlaybackEngine::finished, this, &AudioPlayer::engineFinished);
    connect(engine.get(), &PlaybackEngine::failed, this, &AudioPlayer::engineFailed);
    engine->setRate(playerRate(storedVoiceSpeed().value_or(1.0)));

    m_engine = std::move(engine);
    m_times = request.times;
    m_id = request.id;
    m_onBlock = std::move(request.onBlock);
    m_onEnd = std::move(request.onEnd);
    m_onFailure = std::move(request.onFailure);

    const double duration = m_engine->duration();
    // A valid block index wins over the stored position; one out of range falls back to it. A
    // stored position in the last five seconds is passed over: in a file of 600 s, 590 is resumed,
    // but 596 starts from the beginning.
    if (request.from && *request.from >= 0 && *request.from < m_times.size()) {
        m_engine->setCurrentTime(m_times[*request.from]);
    } else {
        const QString key = positionKey();
        const double stored = key.isEmpty() ? 0 : Defaults::shared().number(key);
        if (stored > 0 && stored < duration - 5)
            m_engine->setCurrentTime(stored);
    }
    if (Defaults::shared().contains(QStringLiteral("speechVolume")))
        m_engine->setVolume(static_cast<float>(Defaults::shared().number(QStringLiteral("speechVolume"))));
    m_engine->play();
    // blockAt() never answers -1, so the tick below is sure to report the starting block, even if
    // the last file stopped in a block of the same number.
    m_lastBlock = -1;
    tick();
    m_ticker.start();
    updateNowPlaying(request.title, request.artist);
    if (!m_opened) {
        m_opened = true;
        emit firstOpened();
    }
    return true;
}

void AudioPlayer::stop()
{
    m_ticker.stop();
    if (m_engine) {
        storePosition(m_engine->currentTime());
        // Let go of the engine after its signals can no longer reach us.
        m_engine->disconnect(this);
        m_engine->stop();
        m_engine.reset();
    }
    // m_onNext is left alone: it is set apart from any request and outlives the file.
    m_onBlock = {};
    m_onEnd = {};
    m_onFailure = {};
    // Signals only if something was showing, so stopping twice is quiet the second time.
    if (m_nowPlaying) {
        m_nowPlaying.reset();
        emit changed();
    }
}

void AudioPlayer::tick()
{
    if (!m_engine)
        return;
    const double t = m_engine->currentTime();
    bool publish = false;
    // Holds `changed` back to steps of half a second: after publishing 10.0, a tick at 10.25 is
    // silent and one at 10.5 publishes. A jump of less than that is not published either, though
    // `seeked` still tells of it.
    if (std::abs(t - m_elapsed) >= 0.5) {
        m_elapsed = t;
        publish = true;
    }
    if (m_total != m_engine->duration()) {
        m_total = m_engine->duration();
        publish = true;
    }
    const int block = blockAt(m_times, t);
    if (block != m_lastBlock) {
        m_lastBlock = block;
        if (m_onBlock)
            m_onBlock(block);
    }
    storePosition(t);
    // Kept current on every tick, with or without a signal, for readers that ask between signals.
    if (m_nowPlaying)
        m_nowPlaying->elapsed = t;
    if (publish)
        emit changed();
}

// Needs an open engine; the callers check for it. Forgetting the last block makes the tick report
// the block again even when the jump stays inside it.
void AudioPlayer::jumpTo(double seconds)
{
    m_engine->setCurrentTime(seconds);
    m_lastBlock = -1;
    tick();
    emit seeked(seconds);
}

void AudioPlayer::seekToBlock(int block)
{
    if (!m_engine || block < 0 || block >= m_times.size())
        return;
    jumpTo(m_times[block]);
}

void AudioPlayer::seek(double fraction)
{
    if (!m_engine)
        return;
    const double duration = m_engine->duration();
    // Written as a negation so that a duration that is not a number is turned away too.
    if (!(duration > 0))
        return;
    const double target = duration * std::clamp(fraction, 0.0, 1.0);
    // Stops half a second short of the end, so that a seek leaves something to play: fraction 1 of
    // 200 s goes to 199.5. The outer max keeps a file shorter than half a second at 0.
    jumpTo(std::max(0.0, std::min(target, duration - 0.5)));
}

void AudioPlayer::skipBy(double seconds)
{
    if (!m_engine)
        return;
    const double duration = m_engine->duration();
    jumpTo(std::max(0.0, std::min(m_engine->currentTime() + seconds, duration - 0.5)));
}

void AudioPlayer::skipForward()
{
    skipBy(kSkipForward);
}

void AudioPlayer::skipBackward()
{
    skipBy(-kSkipBackward);
}

void AudioPlayer::next()
{
    if (m_onNext)
        m_onNext();
}

void AudioPlayer::pause()
{
    if (m_engine)
        m_engine->pause();
    setPlayingState(false);
}

void AudioPlayer::resume()
{
    if (m_engine)
        m_engine->play();
    setPlayingState(true);
}

void AudioPlayer::setRate(double rate)
{
    if (!m_engine)
        return;
    m_engine->setRate(playerRate(rate));
    if (m_nowPlaying) {
        // Read back from the engine because the request may have been clamped: asking for 3.0
        // hands the engine 2.0.
        m_nowPlaying->rate = m_engine->rate();
        emit changed();
    }
}

void AudioPlayer::remotePlay()
{
    // A repeated play command ends here, so `remote` is called only when the state is to change.
    if (!m_engine || m_engine->isPlaying())
        return;
    if (remote)
        remote(true);
    else
        resume();
}

void AudioPlayer::remotePause()
{
    if (!m_engine || !m_engine->isPlaying())
        return;
    if (remote)
        remote(false);
    else
        pause();
}

void AudioPlayer::remotePlayPause()
{
    if (isPlaying())
        remotePause();
    else
        remotePlay();
}

void AudioPlayer::remoteStop()
{
    if (!m_engine)
        return;
    if (stopFromRemote)
        stopFromRemote();
    else
        stop();
}

void AudioPlayer::remoteSetRate(double rate)
{
    if (!m_engine)
        return;
    const double speed = nearestListeningSpeed(rate);
    if (rateFromRemote) {
        rateFromRemote(speed);
    } else {
        // setRate() stores nothing itself, so without a hook the speed is saved here.
        Defaults::shared().setValue(QStringLiteral("voiceSpeed"), speed);
        setRate(speed);
    }
}

void AudioPlayer::setPlayingState(bool playing)
{
    if (m_nowPlaying && m_nowPlaying->playing != playing) {
        m_nowPlaying->playing = playing;
        emit changed();
    }
}

void AudioPlayer::updateNowPlaying(const QString& title, const QString& artist)
{
    if (!m_engine)
        return;
    m_nowPlaying = NowPlaying{title, artist, m_engine->duration(), m_engine->currentTime(), m_engine->rate(), true};
    emit changed();
}

void AudioPlayer::engineFinished()
{
    std::function<void()> onEnd = m_onEnd;
    const QString key = positionKey();
    stop();
    // Only after stop(), which has just written the end position under this key; removed earlier,
    // it would come back. The callback comes last since it may open the next file.
    if (!key.isEmpty())
        Defaults::shared().remove(key);
    if (onEnd)
        onEnd();
}

void AudioPlayer::engineFailed(const QString& reason)
{
    // A file that breaks off was not heard to its end: the position stays,
    // and the listening controller hears of a failure, not an end.
    logLine(QStringLiteral("audio"), QStringLiteral("could not play %1: %2").arg(m_id, reason));
    std::function<void(const QString&)> onFailure = m_onFailure;
    stop();
    if (onFailure)
        onFailure(reason);
}

} // namespace quillmar
