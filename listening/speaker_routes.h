#pragma once

// What the listening controller reaches beyond itself, each behind a narrow
// interface so that tests put fakes in their place: the reader page on
// screen, the audio-file player, the built-in voice and the system voice.
// Main thread only; every callback runs on the main thread.

#include "listening/voice_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmar {

// The reader page on screen. The application fills it with the reader
// bridge; without one there are no blocks and nothing is marked.
struct SpeakerPage {
    // The shown article's speakable blocks and the block to start from; the
    // completion runs exactly once.
    std::function<void(std::function<void(const QStringList& blocks, int first)>)> speakableBlocks;
    // Marks the block being read; -1 clears the mark.
    std::function<void(int block)> speaking;
};

// Plays an article's audio file.
class AudioFileRoute {
public:
    struct Request {
        QString file;
        QList<double> times; // each block's start second
        QString id;
        std::optional<int> from;
        QString title;
        QString artist;
        std::function<void(int block)> onBlock;
        std::function<void()> onEnd; // heard to its last sample
        std::function<void(const QString& reason)> onFailure; // stopped short
    };

    virtual ~AudioFileRoute() = default;
    // False when the file cannot be opened or holds no sound.
    virtual bool open(Request request) = 0;
    // Keeps the position; the callbacks of the request are dropped.
    virtual void stop() = 0;
    virtual void seekToBlock(int block) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void setRate(double rate) = 0;
    // The next-track command; kept across files.
    virtual void setOnNext(std::function<void()> onNext) = 0;
};

// The built-in voice reading live.
class BuiltInVoice {
public:
    virtual ~BuiltInVoice() = default;
    virtual bool ready() const = 0;
    // Reads `blocks` from `from` on. `onEnd` runs once the last block has been
    // heard; `onFailure` when reading cannot go on. Neither runs after
    // stopReading.
    virtual void readAloud(const QStringList& blocks, int from, int speaker, double speed,
                           std::function<void(int block)> onBlock, std::function<void()> onEnd,
                           std::function<void(const QString& reason)> onFailure) = 0;
    virtual void stopReading() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// The stand-in until the built-in voice is wired in: never ready.
class AbsentBuiltInVoice final : public BuiltInVoice {
public:
    bool ready() const override { return false; }
    void readAloud(const QStringList&, int, int, double, std::function<void(int)>, std::function<void()>,
                   std::function<void(const QString&)>) override {}
    void stopReading() override {}
    void pause() override {}
    void resume() override {}
};

// One block for the system voice.
struct Utterance {
    QString text;
    double rate = 0.5; // 0–1, 0.5 normal
    std::optional<float> volume;
    double pauseAfter = 0; // seconds of quiet after it
    std::optional<QString> voice; // an installed voice's identifier; none: the default

    bool operator==(const Utterance&) const = default;
};

// The system speech synthesizer. An utterance starts when its first sample
// is heard and finishes when its last is, before its pause.
class SystemSpeech : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False while the engine still starts on a thread of its own: its voices
    // are not known yet, and `becameReady` follows.
    virtual bool ready() const { return true; }
    virtual QList<SystemVoiceInfo> voices() = 0;
    // The voice the engine picks for a tag none of `voices` starts like.
    virtual std::optional<SystemVoiceInfo> voiceForTag(const QString& tag) = 0;
    // Queues the utterances after any queued; answers one identity each.
    virtual QList<quint64> speak(const QList<Utterance>& utterances) = 0;
    // Halts at the next word boundary.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Silence at once; queued utterances are forgotten without events.
    virtual void stop() = 0;

signals:
    void becameReady();
    void utteranceStarted(quint64 utterance);
    void utteranceFinished(quint64 utterance);
    void failed(const QString& reason);
};

} // namespace quillmar
