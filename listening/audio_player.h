#pragma once

// Plays an article's audio file and keeps everything around it in step: the
// block being heard, the position to come back to (`audioPos:<id>`), the
// published elapsed and total times, the Now Playing information and the
// remote commands that desktop players and media keys send. Main thread only.

#include "listening/playback_engine.h"
#include "listening/speaker_routes.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// What the desktop's media controls show.
struct NowPlaying {
    QString title;
    QString artist;
    double duration = 0;
    double elapsed = 0;
    double rate = 1;
    bool playing = true;

    bool operator==(const NowPlaying&) const = default;
};

class AudioPlayer final : public QObject, public AudioFileRoute {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>()>;

    explicit AudioPlayer(EngineFactory makeEngine, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // Over the FFmpeg engine and the shared audio output.
    static AudioPlayer& shared();

    // The route the listening controller drives.
    bool open(Request request) override;
    void stop() override;
    void seekToBlock(int block) override;
    void pause() override;
    void resume() override;
    void setRate(double rate) override;
    void setOnNext(std::function<void()> onNext) override { m_onNext = std::move(onNext); }

    void tick();
    // A fraction of the duration, from the queue view's bar or a remote position.
    void seek(double fraction);
    // The remote skips: 30 s on, 15 s back.
    void skipForward();
    void skipBackward();
    // Seconds to add to the position, clamped as the skips are.
    void skipBy(double seconds);
    void next();

    // The remote play, pause and toggle; they act only while a file is open
    // and go through `remote`, so the listening controller's state matches
    // what is heard. Without it they act on the engine alone.
    void remotePlay();
    void remotePause();
    void remotePlayPause();
    std::function<void(bool play)> remote;
    // The remote stop: the file stops and is let go, its position kept.
    // Through `stopFromRemote` when set, so the listening controller stops too.
    void remoteStop();
    std::function<void()> stopFromRemote;
    // The remote rate: the offered listening speed nearest to it, stored as
    // the listening speed through `rateFromRemote` when set. Only while a file
    // is open.
    void remoteSetRate(double rate);
    std::function<void(double speed)> rateFromRemote;

    bool hasFile() const { return m_engine != nullptr; }
    bool isPlaying() const { return m_engine && m_engine->isPlaying(); }
    bool canGoNext() const { return bool(m_onNext); }
    double elapsed() const { return m_elapsed; }
    double total() const { return m_total; }
    double position() const { return m_engine ? m_engine->currentTime() : 0; }
    const QString& id() const { return m_id; }
    const std::optional<NowPlaying>& nowPlaying() const { return m_nowPlaying; }

    // Publishes the Now Playing information.
    void updateNowPlaying(const QString& title, const QString& artist);

signals:
    // `elapsed`, `total` or the Now Playing information changed.
    void changed();
    // The position jumped (a seek or a skip), for listeners that follow it.
    void seeked(double seconds);
    // The first file was opened: the desktop's media controls may appear.
    void firstOpened();

private:
    void engineFinished();
    void engineFailed(const QString& reason);
    void jumpTo(double seconds);
    void storePosition(double seconds);
    QString positionKey() const;
    void setPlayingState(bool playing);

    EngineFactory m_makeEngine;
    std::unique_ptr<PlaybackEngine> m_engine;
    double m_elapsed = 0;
    double m_total = 0;
    QList<double> m_times;
    QString m_id;
    QTimer m_ticker;
    int m_lastBlock = -1;
    std::function<void(int)> m_onBlock;
    std::function<void()> m_onEnd;
    std::function<void(const QString&)> m_onFailure;
    std::function<void()> m_onNext;
    std::optional<NowPlaying> m_nowPlaying;
    bool m_opened = false;
};

// The block being heard at `seconds`: the last whose start is at most 0.05 s
// ahead, else 0.
int blockAt(const QList<double>& times, double seconds);
// A rate the player accepts: 0.5–2.0.
double playerRate(double rate);

} // namespace quillmar
