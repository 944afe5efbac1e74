/*
 * Three fakes, for file playback, the built-in voice and system speech, hold the same log by
 * reference, so the log must outlive them and shows the order of calls between them. They play
 * nothing and report no progress on their own: a test calls the stored callbacks, or
 * finishStarting(), to move the controller on.
 */
#pragma once

// Routes for the listening controller that record what they are asked, in
// one shared log, and answer as a test sets them up.

#include "listening/speaker_routes.h"

#include <QStringList>

namespace quillmar::testing {

struct SpeakerLog {
    QStringList calls;
    QList<int> marks;
};

class FakeFileRoute final : public AudioFileRoute {
public:
    explicit FakeFileRoute(SpeakerLog& log) : m_log(log) {}
    bool open(Request request) override;
    // Clearing the request lets a test see that nothing is open after a stop.
    void stop() override { m_log.calls << "file stop"; current = {}; }
    void seekToBlock(int block) override { m_log.calls << QString("file seek %1").arg(block); }
    void pause() override { m_log.calls << "file pause"; }
    void resume() override { m_log.calls << "file resume"; }
    void setRate(double rate) override { m_log.calls << QString("file rate %1").arg(rate); }
    // Kept without a log entry, so setting it does not disturb a test's expected list of calls.
    void setOnNext(std::function<void()> next) override { onNext = std::move(next); }

    // Set to false before open() to make the route refuse.
    bool opens = true;
    Request current;
    std::function<void()> onNext;

private:
    SpeakerLog& m_log;
};

class FakeOwnVoice final : public BuiltInVoice {
public:
    explicit FakeOwnVoice(SpeakerLog& log) : m_log(log) {}
    bool ready() const override { return isReady; }
    void readAloud(const QStringList& blocks, int from, int speaker, double speed, std::function<void(int)> onBlock,
                   std::function<void()> onEnd, std::function<void(const QString&)> onFailure) override;
    void stopReading() override { m_log.calls << "own stop"; }
    void pause() override { m_log.calls << "own pause"; }
    void resume() override { m_log.calls << "own resume"; }

    // Starts out false, unlike the system speech, which is ready by default; a test has to switch
    // this voice on.
    bool isReady = false;
    std::function<void(int)> onBlock;
    std::function<void()> onEnd;
    std::function<void(const QString&)> onFailure;

private:
    SpeakerLog& m_log;
};

class FakeSystemSpeech final : public SystemSpeech {
public:
    explicit FakeSystemSpeech(SpeakerLog& log) : m_log(log) {}
    bool ready() const override { return !starting; }
    // Installed voices stay hidden while the engine starts, so a caller that asked too early must
    // ask again after becameReady.
    QList<SystemVoiceInfo> voices() override { return starting ? QList<SystemVoiceInfo>{} : installed; }
    void finishStarting()
    {
        // Changed before the signal, so that a slot asking ready() or voices() already gets the
        // final answer.
        starting = false;
        emit becameReady();
    }
    // No tag ever matches, which sends callers down their path for a missing voice.
    std::optional<SystemVoiceInfo> voiceForTag(const QString&) override { return std::nullopt; }
    QList<quint64> speak(const QList<Utterance>& utterances) override;
    void pause() override { m_log.calls << "system pause"; }
    void resume() override { m_log.calls << "system resume"; }
    void stop() override { m_log.calls << "system stop"; }

    bool starting = false; // the engine still starting on its own thread
    QList<SystemVoiceInfo> installed;
    QList<Utterance> spoken;
    QList<quint64> ids;

private:
    SpeakerLog& m_log;
    // Counting starts at 1, so 0 is not given to the first utterance.
    quint64 m_next = 1;
};

} // namespace quillmar::testing
