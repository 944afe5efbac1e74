/*
 * Carries out listening as a small state machine over three routes. m_usingFile and m_usingOwn
 * tell which route is reading, and with both down a state other than idle belongs to the system
 * voice. The live voices first ask the page for its blocks, then report each block they start to
 * blockStarted, as the file does. A reading that ends goes on to finishQueueItem, which may begin
 * the next article; one that breaks off goes to routeFailed. Work that finishes late is checked
 * against m_reading, m_queueStartId or the state before it may speak.
 */
#include "listening/speaker.h"

#include "listening/speech_text.h"
#include "listening/voice_error.h"
#include "listening/state/audio_files.h"
#include "platform/background_work.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/log.h"
#include "store/source_name.h"

#include <QDir>
#include <QFutureWatcher>
#include <QLocale>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace quillmar {
namespace {

// Milliseconds; the timer's first interval, until setQueueStartDelay sets another.
constexpr int kQueueStartDelay = 1500;

// A block asked for wins over the page's own starting block, and the result is held inside the
// list. With 5 blocks, 9 gives 4 and -1 gives 0. The count must be at least 1, since std::clamp
// needs its upper bound not below the lower; both callers turn away an empty list first.
int clampedStart(std::optional<int> from, int first, qsizetype count)
{
    return std::clamp(from.value_or(first), 0, static_cast<int>(count) - 1);
}

// The built-in voice's speaker: the stored one when it is offered, else 6.
int storedOwnSpeaker()
{
    bool whole = false;
    // A value that does not convert comes out as 0 with `whole` false. Without that flag it would
    // pass for speaker 0, which is offered.
    const qint64 stored = Defaults::shared().value(QStringLiteral("voiceSpeaker")).toLongLong(&whole);
    constexpr qint64 offered[] = {0, 1, 3, 6, 7, 8};
    // A stored 7 is kept, while 2 is a whole number but not offered and so gives 6.
    if (whole && std::find(std::begin(offered), std::end(offered), stored) != std::end(offered))
        return static_cast<int>(stored);
    return 6;
}

QString noArticleText()
{
    return QStringLiteral("There is no article open to read aloud.");
}

QString noTextText()
{
    return QStringLiteral("This article has no text to read aloud.");
}

// None when nothing is stored, which stays distinct from a stored 0: the utterance then carries no
// volume at all.
std::optional<float> storedVolume()
{
    Defaults& defaults = Defaults::shared();
    if (!defaults.contains(QStringLiteral("speechVolume")))
        return std::nullopt;
    return static_cast<float>(defaults.number(QStringLiteral("speechVolume")));
}

// The utterances' texts as the voice is given them. Any thread.
QList<Utterance> wordedForSpeech(QList<Utterance> utterances, const SpeechInputs& inputs)
{
    // The list is this function's own copy, so the worker changes nothing the main thread holds.
    // Order and count stay as they were, because an utterance's position later tells its block.
    for (Utterance& u : utterances)
        u.text = normalizeForSpeech(u.text, inputs);
    return utterances;
}

} // namespace

Speaker::Speaker(SpeakerRoutes routes, QObject* parent) : QObject(parent), m_routes(std::move(routes))
{
    // From here on ownVoice is never null, so the methods below call it without a check. The file
    // and the system voice may be null and are tested before use.
    if (!m_routes.ownVoice)
        m_routes.ownVoice = &m_absentVoice;
    m_queueStart.setSingleShot(true);
    m_queueStart.setInterval(kQueueStartDelay);
    // The timer is the speaker's own: it dies with it, so a late start cannot
    // reach a speaker that is gone.
    connect(&m_queueStart, &QTimer::timeout, this, &Speaker::startQueueItemNow);
    if (m_routes.systemSpeech) {
        connect(m_routes.systemSpeech, &SystemSpeech::utteranceStarted, this, &Speaker::utteranceStarted);
        connect(m_routes.systemSpeech, &SystemSpeech::utteranceFinished, this, &Speaker::utteranceFinished);
        // The waiting call is taken out before it runs, since it may itself wait again and store a
        // new one. Voices looked up earlier are forgotten because the engine's list is only now
        // known.
        connect(m_routes.systemSpeech, &SystemSpeech::becameReady, this, [this] {
            m_goodVoices.forget();
            if (const std::function<void()> then = std::exchange(m_whenSpeechReady, nullptr))
                then();
        });
        // A failure of the system voice matters only while no other route reads. A queue article
        // still waiting for its start counts as the system voice's here, as both flags are down.
        connect(m_routes.systemSpeech, &SystemSpeech::failed, this, [this](const QString& reason) {
            if (!m_usingFile && !m_usingOwn && m_state != State::idle)
                routeFailed(reason, QStringLiteral("The system voice could not read this article."));
        });
    }
}

Speaker::~Speaker() = default;

void Speaker::setOwnVoice(BuiltInVoice* voice)
{
    m_routes.ownVoice = voice ? voice : &m_absentVoice;
}

bool Speaker::waitsForSystemSpeech(std::function<void()> then)
{
    // No system voice at all also answers false: there is nothing to wait for, and the caller
    // deals with its absence itself.
    if (!m_routes.systemSpeech || m_routes.systemSpeech->ready())
        return false;
    // Replaces a call stored earlier, so two requests made while the engine starts lead to one
    // reading.
    m_whenSpeechReady = std::move(then);
    return true;
}

bool Speaker::hasGoodSystemVoice(const std::optional<QString>& language)
{
    // Not known before the engine has started, and not remembered as none.
    if (m_routes.systemSpeech && !m_routes.systemSpeech->ready())
        return false;
    // Read on each call and handed to the cache, so a change of the setting is seen at the next
    // question.
    const bool anyVoice = settingBool(QStringLiteral("anyVoice"));
    return m_goodVoices.hasGoodSystemVoice(language, anyVoice, [&]() -> std::optional<SystemVoiceInfo> {
        if (!m_routes.systemSpeech)
            return std::nullopt;
        SystemSpeech* speech = m_routes.systemSpeech;
        return bestSystemVoice(language, speech->voices(), QLocale::system().name(),
                               [speech](const QString& tag) { return speech->voiceForTag(tag); });
    });
}

// From idle it tries the article's file, then a live voice, and asks for a voice when neither can
// read. The language alone decides between the live voices: when the built-in voice is due but not
// ready, the system voice is not tried and the request is made.
void Speaker::toggle(const std::optional<QString>& language)
{
    switch (m_state) {
    case State::speaking:
        pause();
        return;
    case State::paused:
        resume();
        return;
    case State::idle:
        break;
    }
    if (playAudioFile(std::nullopt))
        return;
    if (ownVoiceReads(language)) {
        if (m_routes.ownVoice->ready()) {
            // Only noted here; speakWithOwnVoice hands it to keepAudio once the first block is
            // heard.
            if (article)
                m_keepAudioFor = article->id;
            speakWithOwnVoice(std::nullopt);
            return;
        }
    } else if (waitsForSystemSpeech([this, language] {
                   // Something else may have begun reading while the engine started, and a late
                   // toggle would pause it.
                   if (m_state == State::idle)
                       toggle(language);
               })) {
        return;
    } else if (hasGoodSystemVoice(language)) {
        speakWithSystemVoice(language, std::nullopt);
        return;
    }
    // An empty string stands for an article without a language, because none already means that
    // nothing is waiting. recheckVoices and dismissVoiceRequest turn it back.
    m_waitingFor = language.value_or(QString());
    setWantsVoice(true);
}

void Speaker::pause()
{
    // Without this, an engine that becomes ready after the pause would start reading.
    m_whenSpeechReady = nullptr;
    // m_queueStartId is kept, and resume knows by it that the article has not been started.
    if (m_queueStart.isActive()) {
        // A pause while a queue article waits for its live start cancels the
        // start; the next toggle starts the article at once.
        m_queueStart.stop();
    } else if (m_usingFile) {
        if (m_routes.file)
            m_routes.file->pause();
    } else if (m_usingOwn) {
        m_routes.ownVoice->pause();
    } else if (m_routes.systemSpeech) {
        m_routes.systemSpeech->pause();
    }
    setState(State::paused);
}

void Speaker::resume()
{
    // No route reads and nothing was queued, so the pause came before the queue article's start.
    if (m_queueStartId && !m_usingFile && !m_usingOwn && m_utterances.isEmpty()) {
        // Must come first, since startQueueItemNow drops the article unless the state is speaking.
        setState(State::speaking);
        startQueueItemNow();
        return;
    }
    if (m_usingFile) {
        if (m_routes.file)
            m_routes.file->resume();
    } else if (m_usingOwn) {
        m_routes.ownVoice->resume();
    } else if (!m_unspoken.isEmpty() && m_routes.systemSpeech) {
        // Taken out as it is spoken, so a second pause and resume continues this reading instead
        // of queuing it again.
        m_utterances = m_routes.systemSpeech->speak(std::exchange(m_unspoken, {}));
    } else if (m_routes.systemSpeech) {
        // Also reached when the text is still being worded. speakWhenWorded then finds the state
        // speaking and hands the text over itself.
        m_routes.systemSpeech->resume();
    }
    setState(State::speaking);
}

void Speaker::remoteFile(bool play)
{
    if (!m_usingFile)
        return;
    // The state is compared first because toggling blindly would turn a repeated play command into
    // a pause.
    if (play && m_state == State::paused)
        resume();
    else if (!play && m_state == State::speaking)
        pause();
}

void Speaker::stop()
{
    // A jump or a speed change restarts the route and keeps the request for
    // the article's file; a stop drops it.
    m_keepAudioFor.reset();
    setQueuePlaying(false);
    stopRoute();
}

// Drops whatever waits or reads on any route and ends idle with the mark cleared. It leaves
// queuePlaying and m_keepAudioFor alone, so callers that mean to end those do so themselves.
void Speaker::stopRoute()
{
    m_whenSpeechReady = nullptr;
    // A reading still being worded is never spoken.
    ++m_reading;
    m_unspoken.clear();
    m_queueStart.stop();
    m_queueStartId.reset();
    // The steps above run even when idle, since a start can wait for the engine in that state. The
    // routes need stopping only when something was reading or paused.
    if (m_state == State::idle)
        return;
    // Emptied before the engine is stopped, so an event still on its way matches no utterance.
    m_utterances.clear();
    if (m_usingFile) {
        if (m_routes.file)
            m_routes.file->stop();
        m_usingFile = false;
    }
    if (m_usingOwn) {
        m_routes.ownVoice->stopReading();
        m_usingOwn = false;
    }
    if (m_routes.systemSpeech)
        m_routes.systemSpeech->stop();
    setState(State::idle);
    mark(-1);
}

// Starts the waiting article if a good system voice has turned up since; otherwise the request
// stays open.
void Speaker::recheckVoices()
{
    m_goodVoices.forget();
    // While the engine starts, this same check is put off until it is ready.
    if (!m_waitingFor || waitsForSystemSpeech([this] { recheckVoices(); }))
        return;
    std::optional<QString> language = *m_waitingFor;
    if (language->isEmpty())
        language.reset();
    if (!hasGoodSystemVoice(language))
        return;
    // The request is closed before reading starts, so a later recheck cannot start the article a
    // second time.
    m_waitingFor.reset();
    setWantsVoice(false);
    speakWithSystemVoice(language, std::nullopt);
}

void Speaker::dismissVoiceRequest()
{
    // Declining the built-in voice still reads the article: the system voice
    // takes it at once.
    std::optional<QString> language = std::exchange(m_waitingFor, std::nullopt);
    setWantsVoice(false);
    // The request has already been taken, so it is gone even when another reading keeps this one
    // from starting.
    if (!language || m_state != State::idle)
        return;
    if (language->isEmpty())
        language.reset();
    // Unlike recheckVoices this does not ask for a good voice: the person declined the better one,
    // so whatever voice there is reads.
    speakWithSystemVoice(language, std::nullopt);
}

void Speaker::ownVoiceArrived()
{
    setWantsVoice(false);
    // Only whether a request waits matters; its language is not passed on, as readAloud takes
    // none.
    if (m_waitingFor) {
        m_waitingFor.reset();
        speakWithOwnVoice(std::nullopt);
    }
}

// False means nothing was started and no flag or state has changed, so the caller can go on to a
// live voice.
bool Speaker::playAudioFile(std::optional<int> from)
{
    if (!article || !libraryFolder || !m_routes.file)
        return false;
    const QString id = article->id;
    // The start times of the blocks are needed for marking and seeking, so an article without them
    // is treated as having no file.
    const std::optional<QList<double>> times = audioTimes(id, *libraryFolder);
    if (!times)
        return false;
    // The callbacks may be kept by the route longer than the speaker lives, so each looks before
    // it calls.
    const QPointer<Speaker> self(this);
    AudioFileRoute::Request request;
    // An id of "abc" gives Audio/abc.m4a inside the library folder.
    request.file = QDir(*libraryFolder).filePath(QStringLiteral("Audio/%1.m4a").arg(id));
    request.times = *times;
    request.id = id;
    request.from = from;
    request.title = article->title;
    request.artist = sourceName(*article);
    request.onBlock = [self](int block) {
        if (self)
            self->blockStarted(block);
    };
    request.onEnd = [self] {
        if (self)
            self->fileEnded();
    };
    request.onFailure = [self](const QString& reason) {
        // A failure after the route was left is ignored. The flag is lowered first so that
        // stopRoute, called from routeFailed, does not stop a file that has already broken off.
        if (self && self->m_usingFile) {
            self->m_usingFile = false;
            self->routeFailed(reason, QStringLiteral("The article's audio file could not be played."));
        }
    };
    if (!m_routes.file->open(std::move(request)))
        return false;
    logLine(QStringLiteral("audio"), QStringLiteral("playing the file for %1").arg(id));
    // Set before the state, since setState emits changed and its listeners may ask which route is
    // in use.
    m_usingFile = true;
    setState(State::speaking);
    return true;
}

// Reads from the given block, or from the page's starting block when none is given. The blocks
// arrive through a callback, so the reading may begin after this method has returned.
void Speaker::speakWithOwnVoice(std::optional<int> from)
{
    if (!m_routes.page.speakableBlocks) {
        routeFailed(QStringLiteral("no reader page"), noArticleText());
        return;
    }
    const QPointer<Speaker> self(this);
    m_routes.page.speakableBlocks([self, from](const QStringList& blocks, int first) {
        if (!self)
            return;
        if (blocks.isEmpty()) {
            self->routeFailed(QStringLiteral("the page has no blocks to read"), noTextText());
            return;
        }
        const double speed = storedVoiceSpeed().value_or(1.0);
        self->m_usingOwn = true;
        self->setState(State::speaking);
        const int start = clampedStart(from, first, blocks.size());
        self->m_routes.ownVoice->readAloud(
            blocks, start, storedOwnSpeaker(), speed,
            [self](int block) {
                // The exchange empties m_keepAudioFor at the first block heard, so the file is
                // asked for once and not again at each block.
                if (!self)
                    return;
                // Heard, so the engine is up: only now can an audio file of
                // the article be made with it.
                if (const auto id = std::exchange(self->m_keepAudioFor, std::nullopt); id && self->keepAudio)
                    self->keepAudio(*id);
                self->blockStarted(block);
            },
            [self] {
                if (self)
                    self->ownVoiceEnded();
            },
            [self, start](const QString& reason) {
                // Once stopRoute or advanceTo has left this voice, its failure no longer concerns
                // the present reading.
                if (!self || !self->m_usingOwn)
                    return;
                self->m_usingOwn = false;
                // Only an engine that cannot be loaded hands over to the system voice, which
                // begins at the block this reading was started from. Other failures end listening.
                if (reason == VoiceError::notLoadable().message)
                    self->fallBackFromOwnVoice(reason, start);
                else
                    self->routeFailed(reason, reason); // the voice's failures are worded for the person
            });
    });
}

void Speaker::speakWithSystemVoice(const std::optional<QString>& language, std::optional<int> from)
{
    // Kept for jumpToBlock, which restarts the system voice in the same language.
    m_lastLang = language;
    if (!m_routes.page.speakableBlocks) {
        routeFailed(QStringLiteral("no reader page"), noArticleText());
        return;
    }
    if (!m_routes.systemSpeech) {
        routeFailed(QStringLiteral("no system voice"), QStringLiteral("There is no system voice to read this article."));
        return;
    }
    // Calls itself again with the same arguments once the engine is ready; before that its voices
    // are not known.
    if (waitsForSystemSpeech([this, language, from] { speakWithSystemVoice(language, from); }))
        return;
    const QPointer<Speaker> self(this);
    m_routes.page.speakableBlocks([self, language, from](const QStringList& blocks, int first) {
        if (!self)
            return;
        if (blocks.isEmpty()) {
            self->routeFailed(QStringLiteral("the page has no blocks to read"), noTextText());
            return;
        }
        SystemSpeech* speech = self->m_routes.systemSpeech;
        const std::optional<SystemVoiceInfo> voice = bestSystemVoice(
            language, speech->voices(), QLocale::system().name(),
            [speech](const QString& tag) { return speech->voiceForTag(tag); });
        const double rate = systemVoiceRate(storedVoiceSpeed());
        const std::optional<float> volume = storedVolume();
        // The block that the first utterance stands for. Of 10 blocks with a start at 4, six
        // utterances are made, for blocks 4 to 9.
        self->m_firstIndex = clampedStart(from, first, blocks.size());
        QList<Utterance> utterances;
        for (qsizetype i = self->m_firstIndex; i < blocks.size(); ++i) {
            Utterance u;
            u.text = blocks[i];
            u.rate = rate;
            u.volume = volume;
            // Worked out from the page's text, before any wording for speech changes it.
            u.pauseAfter = pauseAfterBlock(blocks[i]);
            if (voice)
                u.voice = voice->identifier;
            utterances.append(u);
        }
        // Comes before speakWhenWorded, which leaves a reading unspoken when it finds the state
        // idle.
        self->setState(State::speaking);
        if (readsAsEnglish(language))
            self->speakWhenWorded(std::move(utterances)); // runs on by itself
        else
            self->m_utterances = speech->speak(utterances);
    });
}

QCoro::Task<> Speaker::speakWhenWorded(QList<Utterance> utterances)
{
    // English text is worded for the voice on a worker: a long article
    // takes a while, and the window goes on meanwhile. A stop, a jump or
    // the next article in the meantime leaves this reading unspoken.
    const quint64 reading = ++m_reading;
    // The coroutine can outlive the speaker while it waits, so the object is looked up again
    // before a member is touched.
    const QPointer<Speaker> self(this);
    // The inputs are gathered here on the calling thread, and the worker gets them as a value
    // along with the utterances.
    QFuture<QList<Utterance>> wording =
        QtConcurrent::run(&backgroundPool(), &wordedForSpeech, std::move(utterances), SpeechInputs::current());
    QFutureWatcher<QList<Utterance>> watcher;
    watcher.setFuture(wording);
    co_await qCoro(&watcher, &QFutureWatcher<QList<Utterance>>::finished);
    // The pointer is tested first because the other tests read members. A changed counter means
    // that another reading was begun or this one was broken off.
    if (!self || m_reading != reading || m_state == State::idle || !m_routes.systemSpeech)
        co_return;
    QList<Utterance> worded = wording.result();
    // Paused before the voice had anything: spoken once resumed.
    if (m_state == State::paused) {
        m_unspoken = std::move(worded);
        co_return;
    }
    m_utterances = m_routes.systemSpeech->speak(worded);
}

void Speaker::utteranceStarted(quint64 utterance)
{
    // The place in the list gives the block: with m_firstIndex 4, the utterance at index 2 is
    // block 6.
    const qsizetype at = m_utterances.indexOf(utterance);
    if (at < 0)
        return; // an utterance of an earlier reading
    blockStarted(m_firstIndex + static_cast<int>(at));
}

void Speaker::utteranceFinished(quint64 utterance)
{
    // Only the last utterance ends the reading. The test for an empty list comes first, as last()
    // needs at least one entry.
    if (m_utterances.isEmpty() || m_utterances.last() != utterance)
        return;
    m_utterances.clear();
    // Idle comes before finishQueueItem, which sets the state to speaking again if another article
    // follows.
    setState(State::idle);
    mark(-1);
    finishQueueItem();
}

// The common path for all three routes. The block is remembered so that setSpeed can restart a
// live voice at it.
void Speaker::blockStarted(int block)
{
    m_currentBlock = block;
    mark(block);
    emit changed();
}

// A file seeks in place, and a paused one starts playing again. A live voice is stopped and
// started anew at the block.
void Speaker::jumpToBlock(int block)
{
    if (m_state == State::idle)
        return;
    if (m_usingFile) {
        if (m_routes.file) {
            m_routes.file->seekToBlock(block);
            if (m_state == State::paused) {
                m_routes.file->resume();
                setState(State::speaking);
            }
        }
        return;
    }
    // The language last given to the system voice, not the article's: after a fallback it may be
    // "en" for an article that names none.
    const std::optional<QString> language = m_lastLang;
    stopRoute();
    const std::optional<QString> articleLanguage = article ? article->lang : std::nullopt;
    if (ownVoiceReads(articleLanguage))
        speakWithOwnVoice(block);
    else
        speakWithSystemVoice(language, block);
}

void Speaker::setSpeed(double speed)
{
    // Stored before any restart, because a live voice takes its speed from the settings as it
    // begins.
    Defaults::shared().setValue(QStringLiteral("voiceSpeed"), speed);
    if (m_usingFile) {
        if (m_routes.file)
            m_routes.file->setRate(speed);
    } else if (m_state != State::idle) {
        // A live reading keeps the speed it was started with, so the current block is read again
        // from its beginning.
        jumpToBlock(m_currentBlock);
    }
}

void Speaker::playQueueItem(const Article& item)
{
    // Has to come before setQueuePlaying(true), since stop turns queue play off.
    stop();
    article = item;
    setQueuePlaying(true);
    if (m_routes.file) {
        const QPointer<Speaker> self(this);
        // Set once as the queue starts: the route keeps it from file to file, so advanceTo does
        // not set it again.
        m_routes.file->setOnNext([self] {
            if (self)
                self->skipToNext();
        });
    }
    if (!playAudioFile(std::nullopt))
        speakQueueItemLater(item);
}

void Speaker::speakQueueItemLater(const Article& item)
{
    // Shown as speaking although nothing is heard yet, so a toggle during the delay pauses the
    // article instead of starting it again.
    setState(State::speaking);
    m_queueStartId = item.id;
    m_queueStart.start();
}

void Speaker::startQueueItemNow()
{
    const std::optional<QString> id = std::exchange(m_queueStartId, std::nullopt);
    // The start is dropped if, since it was planned, the queue ended, listening was paused or
    // another article took over.
    if (!id || !m_queuePlaying || m_state != State::speaking || !article || article->id != *id)
        return;
    const std::optional<QString> language = article->lang;
    // A built-in voice that is not ready is passed over here: the queue tries the system voice
    // instead of asking for a download, as toggle would.
    if (ownVoiceReads(language) && m_routes.ownVoice->ready()) {
        m_keepAudioFor = *id;
        speakWithOwnVoice(std::nullopt);
    } else if (waitsForSystemSpeech([this, id = *id] {
                   // The id was taken out above, so it is put back for the second run to pass the
                   // same checks.
                   m_queueStartId = id;
                   startQueueItemNow();
               })) {
        return;
    } else if (hasGoodSystemVoice(language)) {
        speakWithSystemVoice(language, std::nullopt);
    } else {
        // No voice can read the article, so the queue ends without a notice or a request for a
        // voice.
        setQueuePlaying(false);
        setState(State::idle);
    }
}

// Clears every route as stopRoute does, but leaves the state and queuePlaying alone, so listeners
// are not told of a stop between two articles.
void Speaker::advanceTo(const Article& next)
{
    m_keepAudioFor.reset();
    m_queueStart.stop();
    m_queueStartId.reset();
    if (m_routes.file)
        m_routes.file->stop();
    if (m_usingOwn)
        m_routes.ownVoice->stopReading();
    m_utterances.clear();
    // Text of the old article still being worded is thereby never spoken over the next one.
    ++m_reading;
    m_unspoken.clear();
    if (m_routes.systemSpeech)
        m_routes.systemSpeech->stop();
    m_usingFile = false;
    m_usingOwn = false;
    article = next;
    if (queueAdvanced) {
        // Raised before the hook is called, as the hook is where the selection may change.
        advancing = true;
        queueAdvanced(next.id);
    }
    if (!playAudioFile(std::nullopt))
        speakQueueItemLater(next);
}

// True when another article has taken over, in which case the caller must not set the state to
// idle.
bool Speaker::finishQueueItem()
{
    if (!m_queuePlaying || !article)
        return false;
    const QString id = article->id;
    // Asked before queueFinished runs, so the follower is already known if that hook changes the
    // queue.
    const std::optional<Article> next = nextInQueue ? nextInQueue(id) : std::nullopt;
    if (queueFinished)
        queueFinished(id);
    if (next) {
        advanceTo(*next);
        return true;
    }
    setQueuePlaying(false);
    return false;
}

// The article left behind is not reported as finished. On the last one nothing happens and it
// reads on.
void Speaker::skipToNext()
{
    if (!m_queuePlaying || !article || !nextInQueue)
        return;
    if (const std::optional<Article> next = nextInQueue(article->id))
        advanceTo(*next);
}

void Speaker::fileEnded()
{
    m_usingFile = false;
    mark(-1);
    if (article && libraryFolder)
        markHeard(article->id, *libraryFolder);
    // The state goes to idle only when no article follows, so it stays speaking from one queue
    // file to the next.
    if (!finishQueueItem()) {
        setQueuePlaying(false);
        setState(State::idle);
    }
}

void Speaker::ownVoiceEnded()
{
    m_usingOwn = false;
    // Set before finishQueueItem, so that a following article's speaking state is not overwritten.
    setState(State::idle);
    mark(-1);
    if (article && libraryFolder)
        markHeard(article->id, *libraryFolder);
    finishQueueItem();
}

// Once the engine has failed to load, this answers false for every language as long as the speaker
// lives.
bool Speaker::ownVoiceReads(const std::optional<QString>& language) const
{
    return !m_ownVoiceUnavailable && usesOwnVoice(language);
}

void Speaker::fallBackFromOwnVoice(const QString& reason, int block)
{
    // The engine cannot come up in this process (its library is missing or
    // broken): say so once, and let the system voice read, from here on too.
    logLine(QStringLiteral("voice"), QStringLiteral("the built-in voice is unavailable: %1").arg(reason));
    // Noted before the flag is set, so that a second failure to load brings no second notice.
    const bool first = !m_ownVoiceUnavailable;
    m_ownVoiceUnavailable = true;
    // The file would have been made with the voice that has just failed to load.
    m_keepAudioFor.reset();
    if (first) {
        m_notice = QStringLiteral("Quillmar's voice could not be loaded, so the system voice reads instead.");
        emit changed();
    }
    // The built-in voice takes an article without a language for English.
    std::optional<QString> language = article ? article->lang : std::nullopt;
    if (!language || language->isEmpty())
        language = QStringLiteral("en");
    speakWithSystemVoice(language, block);
}

std::optional<QString> Speaker::takeNotice()
{
    return std::exchange(m_notice, std::nullopt);
}

void Speaker::routeFailed(const QString& reason, const QString& shown)
{
    logLine(QStringLiteral("voice"), QStringLiteral("listening stopped: %1").arg(reason));
    // Read before stopRoute, after which the state is idle in any case.
    const bool wasIdle = m_state == State::idle;
    // Else the Listen button only falls back to idle, and nothing says why.
    m_notice = shown;
    m_keepAudioFor.reset();
    setQueuePlaying(false);
    stopRoute();
    if (wasIdle)
        mark(-1); // stopRoute clears the mark only when something was reading
    // Told on the next turn: a failure can arrive while the window is being
    // torn down (a pending page request), when nothing should be shown.
    const QPointer<Speaker> self(this);
    QMetaObject::invokeMethod(this, [self] {
        // A notice taken before this turn comes needs no further signal.
        if (self && self->m_notice)
            emit self->changed();
    }, Qt::QueuedConnection);
}

void Speaker::mark(int block)
{
    if (m_routes.page.speaking)
        m_routes.page.speaking(block);
}

// Emits only on a real change and after the new value is stored, so callers may set the same state
// freely and listeners read the new one. The two setters below work the same way.
void Speaker::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}

void Speaker::setQueuePlaying(bool playing)
{
    if (m_queuePlaying == playing)
        return;
    m_queuePlaying = playing;
    emit changed();
}

void Speaker::setWantsVoice(bool wants)
{
    if (m_wantsVoice == wants)
        return;
    m_wantsVoice = wants;
    emit changed();
}

} // namespace quillmar
