#pragma once

// The listening controller: every road to listening passes through it. For
// the article listening is about it takes the best route that can read it:
// its audio file, the built-in voice, or a system voice; failing all three it
// asks for a voice. It pauses, resumes, stops, jumps and changes speed on
// whichever route reads, plays the listen queue from one article to the next
// and marks the block being read on the page. Main thread only.

#include "listening/speaker_routes.h"
#include "store/article.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillmar {

struct SpeakerRoutes {
    SpeakerPage page;
    AudioFileRoute* file = nullptr;   // none: no file ever plays
    BuiltInVoice* ownVoice = nullptr; // none: a voice that is never ready
    SystemSpeech* systemSpeech = nullptr; // none: no system voice
};

class Speaker final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, speaking, paused };

    // With no routes given every route is a stand-in that never reads.
    explicit Speaker(SpeakerRoutes routes = {}, QObject* parent = nullptr);
    ~Speaker() override;

    // The process's speaker, over the audio player and the system voice.
    static Speaker& shared();

    void setPage(SpeakerPage page) { m_routes.page = std::move(page); }
    void setOwnVoice(BuiltInVoice* voice);
    // How long a queue article waits before a live voice starts reading it.
    void setQueueStartDelay(int milliseconds) { m_queueStart.setInterval(milliseconds); }

    State state() const { return m_state; }
    bool wantsVoice() const { return m_wantsVoice; }
    bool queuePlaying() const { return m_queuePlaying; }
    std::optional<QString> waitingFor() const { return m_waitingFor; }
    int currentBlock() const { return m_currentBlock; }
    bool usingFile() const { return m_usingFile; }
    bool usingOwn() const { return m_usingOwn; }

    // Set before the window selects the queue's next article, so that the
    // selection change does not stop the playing.
    bool advancing = false;
    std::optional<Article> article;
    std::optional<QString> libraryFolder;

    // The window's hooks.
    std::function<void(const QString& id)> keepAudio;
    std::function<std::optional<Article>(const QString& id)> nextInQueue;
    std::function<void(const QString& id)> queueFinished;
    std::function<void(const QString& id)> queueAdvanced;

    void toggle(const std::optional<QString>& language);
    void stop();
    void recheckVoices();
    void playQueueItem(const Article& item);
    void setSpeed(double speed);
    void jumpToBlock(int block);
    void skipToNext();

    bool playAudioFile(std::optional<int> from);
    void speakWithOwnVoice(std::optional<int> from);
    void speakWithSystemVoice(const std::optional<QString>& language, std::optional<int> from);
    bool finishQueueItem();

    // The voice sheet's ways out: "Not Now", which reads the waiting article
    // with the system voice, and a finished download.
    void dismissVoiceRequest();
    void ownVoiceArrived();

    bool hasGoodSystemVoice(const std::optional<QString>& language);

    // A message for the user about listening (why it stopped or could not
    // start), shown once by the window and taken as it is shown.
    const std::optional<QString>& notice() const { return m_notice; }
    std::optional<QString> takeNotice();
    // The built-in voice's engine could not be loaded in this process: the
    // system voice reads every language.
    bool ownVoiceUnavailable() const { return m_ownVoiceUnavailable; }

    // Play or pause from the desktop's media controls: only while a file
    // plays, as a toggle would.
    void remoteFile(bool play);

signals:
    void changed();

private:
    void pause();
    void resume();
    // Everything `stop` does except turning queue play off: a jump or a
    // speed change restarts the route, not the queue.
    void stopRoute();
    // The system voice's engine may still be starting on a thread of its
    // own: then `then` runs once it has (only the latest asked for, and none
    // after a stop or a pause), and the answer is true.
    bool waitsForSystemSpeech(std::function<void()> then);
    void advanceTo(const Article& next);
    void speakQueueItemLater(const Article& item);
    void startQueueItemNow();
    void blockStarted(int block);
    void fileEnded();
    void ownVoiceEnded();
    // A route that could not start or broke off: idle, queue play over, mark
    // cleared, and `shown` the notice. Not an end of the article: nothing is
    // marked heard.
    void routeFailed(const QString& reason, const QString& shown);
    bool ownVoiceReads(const std::optional<QString>& language) const;
    void fallBackFromOwnVoice(const QString& reason, int block);
    // Speaks English utterances once their texts are worded for the voice.
    QCoro::Task<> speakWhenWorded(QList<Utterance> utterances);
    void utteranceStarted(quint64 utterance);
    void utteranceFinished(quint64 utterance);
    void mark(int block);
    void setState(State state);
    void setQueuePlaying(bool playing);
    void setWantsVoice(bool wants);

    SpeakerRoutes m_routes;
    AbsentBuiltInVoice m_absentVoice;

    State m_state = State::idle;
    QList<quint64> m_utterances;
    // Counts the system voice's readings begun and broken off: a reading
    // worded on a worker is spoken only while it is still the last.
    quint64 m_reading = 0;
    // A reading worded while paused, spoken on resume.
    QList<Utterance> m_unspoken;
    int m_firstIndex = 0;
    bool m_wantsVoice = false;
    std::optional<QString> m_waitingFor;
    std::function<void()> m_whenSpeechReady;
    bool m_queuePlaying = false;
    bool m_usingOwn = false;
    bool m_usingFile = false;
    int m_currentBlock = 0;
    std::optional<QString> m_lastLang;
    GoodVoiceCache m_goodVoices;
    bool m_ownVoiceUnavailable = false;
    std::optional<QString> m_notice;

    QTimer m_queueStart;
    std::optional<QString> m_queueStartId; // the queue article waiting for a live start
    // The article whose audio file is asked for once the built-in voice is
    // heard reading it.
    std::optional<QString> m_keepAudioFor;
};

} // namespace quillmar
