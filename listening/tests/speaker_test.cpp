/*
 * Drives a Speaker against fakes for its three ways of reading aloud: an audio file, the built-in
 * voice and the system voice. Each World wires one Speaker to those fakes, a fake page and a fake
 * queue, and they write into one shared log, so a test can compare the order of calls across
 * routes. Most tests are tables whose rows set up a fresh World, act on it and compare state,
 * calls and flags. Delayed queue starts, and English worded for the system voice, finish only
 * through the event loop, so those rows must wait before they check; other steps take effect
 * inside the call.
 */
#include "listening/speaker.h"
#include "listening/speech_text.h"
#include "listening/state/audio_files.h"
#include "listening/tests/support/speaker_fakes.h"
#include "platform/background_work.h"
#include "platform/defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Sits in the global namespace because gtest finds PrintTo through the argument's own namespace,
// and QString's is the global one. Moved into quillmar it would no longer be found, and failure
// messages would lose the readable text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillmar {
namespace {

using testing::FakeFileRoute;
using testing::FakeOwnVoice;
using testing::FakeSystemSpeech;
using testing::SpeakerLog;
using State = Speaker::State;

// Leaving out the language gives an article with none, which is different from an English one: the
// speaker then has to settle on a language itself.
Article make(const QString& id, std::optional<QString> lang = std::nullopt)
{
    Article a;
    a.id = id;
    a.title = "Title " + id;
    a.site = QStringLiteral("Site");
    a.lang = std::move(lang);
    return a;
}

// A speaker over fake routes, a fake page with ten blocks (first 2) and a
// fake queue that the window's hooks act on the way the window does.
struct World {
    // The hooks and the page functions capture this, so a World must stay where it was built;
    // copying or moving it would leave them pointing at the old one.
    World()
    {
        // Defaults is shared by the whole process. Resetting it before the Speaker exists keeps a
        // voice, speed or volume set by one row from reaching the next.
        Defaults::shared().resetForTesting();
        speaker = std::make_unique<Speaker>(
            SpeakerRoutes{SpeakerPage{[this](auto done) {
                                          // Logged before done runs, so "blocks" comes ahead of
                                          // whatever the chosen route logs. done is called before
                                          // this function returns, which lets rows check the
                                          // result straight after a toggle.
                                          log.calls << "blocks";
                                          done(blocks, first);
                                      },
                                      [this](int block) { log.marks << block; }},
                          &file, &own, &speech});
        // Even with no delay the start of a queued article without a file stays pending until
        // events are handled. The rows that stop or pause during the delayed start rely on that
        // gap.
        speaker->setQueueStartDelay(0);
        speaker->libraryFolder = folder.path();
        speaker->keepAudio = [this](const QString& id) { log.calls << "keep " + id; };
        // Gives no article both for the last id and for one that is not queued: indexOf returns -1
        // for the latter, which must not be taken as "the one before index 0".
        speaker->nextInQueue = [this](const QString& id) -> std::optional<Article> {
            const qsizetype at = queue.indexOf(id);
            log.calls << "next after " + id;
            if (at < 0 || at + 1 >= queue.size())
                return std::nullopt;
            return make(queue[at + 1]);
        };
        // The speaker asks for the next article before it reports this one finished. Were the
        // order reversed, the id would already be gone here, nextInQueue would find nothing and
        // the queue would end early.
        speaker->queueFinished = [this](const QString& id) {
            log.calls << "finished " + id;
            queue.removeAll(id);
        };
        // Uses up the advancing flag: when it is set, the selection change came from the speaker
        // itself and must not stop it. With the flag unset, the change counts as the person
        // picking another article, and reading stops.
        speaker->queueAdvanced = [this](const QString& id) {
            log.calls << "advanced " + id;
            // The window's selection change.
            if (speaker->advancing)
                speaker->advancing = false;
            else
                speaker->stop();
            speaker->article = make(id);
        };
    }

    // Returns void because ASSERT_TRUE can only be used in such functions. The m4a is left empty,
    // so only its presence counts here, and both files are closed on return, before the speaker
    // looks for them.
    void giveAudio(const QString& id, const QByteArray& times = "[0,4,9.5]")
    {
        QDir(folder.path()).mkpath("Audio");
        QFile m4a(folder.filePath("Audio/" + id + ".m4a"));
        ASSERT_TRUE(m4a.open(QIODevice::WriteOnly));
        QFile json(folder.filePath("Audio/" + id + ".json"));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(times);
    }
    // Looks for the marker file next to the audio. It can be there without any audio: an article
    // read to its end by the built-in voice gets one too.
    bool heard(const QString& id) const { return QFile::exists(folder.filePath("Audio/" + id + ".heard")); }
    // Call this before the speaker first asks about the language. It remembers the answer, so a
    // voice added later goes unnoticed until recheckVoices.
    void goodSystemVoice(const QString& language)
    {
        speech.installed << SystemVoiceInfo{"espeak." + language, language, language, 2};
    }
    // The system voice hears every utterance to the end.
    void speechEnds()
    {
        // Handlers run inside the emit, so by the time the loop ends the speaker has already dealt
        // with the last utterance, and with it the end of the reading.
        for (quint64 id : speech.ids) {
            emit speech.utteranceStarted(id);
            emit speech.utteranceFinished(id);
        }
    }
    // Waits for a "blocks" entry, which marks that the delayed start has reached the page. An
    // entry left from an earlier reading satisfies it at once, so the log has to be cleared
    // between two waits.
    void waitForQueueStart()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.calls.contains("blocks"); }, 5000));
    }

    // Members are destroyed in reverse order, so the speaker, declared last, goes first, while the
    // folder, the log and the fakes it points to still exist. Keep it last when adding members.
    QTemporaryDir folder;
    SpeakerLog log;
    FakeFileRoute file{log};
    FakeOwnVoice own{log};
    FakeSystemSpeech speech{log};
    // Ten blocks with a start at index 2 leave eight to read, hence "system speak 8" in the
    // tables. The full stop in the last one is there for the test of pauses between utterances.
    QStringList blocks{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten."};
    int first = 2;
    QStringList queue;
    std::unique_ptr<Speaker> speaker;
};

// One row of the big table. Calls made during given are dropped, so calls covers when alone, and
// it must match exactly, order included.
struct Case {
    const char* name;
    std::function<void(World&)> given;
    std::function<void(World&)> when;
    State state;
    QStringList calls; // what the routes and hooks were asked during `when`
    bool queuePlaying = false;
    bool wantsVoice = false;
    // Names the articles that must be marked heard; those of a, b and c not listed must not be
    // marked. queueAfter is likewise the full queue expected at the end.
    QStringList heard = {};
    QStringList queueAfter = {};
};

TEST(Speaker, EveryRouteAndQueueEventLeavesTheStateTheCallsAndTheFlags)
{
    const auto toggleEn = [](World& w) { w.speaker->toggle(QStringLiteral("en")); };
    const auto reading = [](World& w) { w.speaker->article = make("a"); };
    // No audio file and no language are given, so a toggle falls to the built-in voice.
    const auto ownReady = [](World& w) {
        w.speaker->article = make("a");
        w.own.isReady = true;
    };
    // A file needs no language to play, so the toggle passes none.
    const auto filePlaying = [](World& w) {
        w.speaker->article = make("a");
        w.giveAudio("a");
        w.speaker->toggle(std::nullopt);
    };
    // The built-in voice is ready so that articles without a file can still be read; a row adds
    // files where it wants the file route.
    const auto queueOfThree = [](World& w) {
        w.queue = {"a", "b", "c"};
        w.own.isReady = true;
    };

    const Case cases[] = {
        {"a file plays whichever voice is chosen", [](World& w) {
             // Chooses the system voice for a German article on purpose: the file must win over
             // both, and the page is not even asked for its blocks.
             Defaults::shared().setValue("voiceEngine", "system");
             w.speaker->article = make("a", "de");
             w.giveAudio("a");
         },
         [=](World& w) { w.speaker->toggle(QStringLiteral("de")); }, State::speaking, {"file open a from -"}},
        {"the built-in voice reads and, once heard, asks for the file", ownReady,
         [=](World& w) {
             // Two blocks are heard but "keep a" is expected once: the first block heard triggers
             // the request, and later ones do not repeat it.
             toggleEn(w);
             w.own.onBlock(2);
             w.own.onBlock(3);
         },
         State::speaking, {"blocks", "own read 2 of 10 speaker 6 speed 1", "keep a"}},
        {"a jump before the built-in voice is heard keeps the request for the file", ownReady,
         [=](World& w) {
             // The first reading is replaced before any block is heard, so the request has to
             // survive the restart and go out when block 5 is reported.
             toggleEn(w);
             w.speaker->jumpToBlock(5);
             w.own.onBlock(5);
         },
         State::speaking,
         {"blocks", "own read 2 of 10 speaker 6 speed 1", "own stop", "system stop", "blocks",
          "own read 5 of 10 speaker 6 speed 1", "keep a"}},
        {"a built-in voice that fails before it is heard asks for no file", ownReady,
         [=](World& w) {
             toggleEn(w);
             w.own.onFailure("engine gone");
         },
         State::idle, {"blocks", "own read 2 of 10 speaker 6 speed 1", "system stop"}},
        {"the sheet comes up when the built-in voice is not ready", reading, toggleEn, State::idle, {}, false, true},
        {"a German article without a good voice asks for one", reading,
         [=](World& w) { w.speaker->toggle(QStringLiteral("de")); }, State::idle, {}, false, true},
        {"a good German system voice reads at once",
         [=](World& w) {
             // Language and voice match, so no sheet is needed. Blocks 2 to 9 go out as eight
             // utterances.
             w.speaker->article = make("a", "de");
             w.goodSystemVoice("de");
         },
         [=](World& w) { w.speaker->toggle(QStringLiteral("de")); }, State::speaking, {"blocks", "system speak 8"}},
        {"any voice will do", [=](World& w) {
             // No voice is installed here; the anyVoice setting alone lets the reading start where
             // the German row above asks for one.
             w.speaker->article = make("a", "de");
             Defaults::shared().setValue("anyVoice", true);
         },
         [=](World& w) { w.speaker->toggle(QStringLiteral("de")); }, State::speaking, {"blocks", "system speak 8"}},
        {"toggle pauses the file and carries on", filePlaying,
         [=](World& w) {
             w.speaker->toggle(std::nullopt);
             w.speaker->toggle(std::nullopt);
         },
         State::speaking, {"file pause", "file resume"}},
        {"a jump while a file is paused seeks and plays", filePlaying,
         [=](World& w) {
             // The seek has to come before the resume, or a moment of the old place would be
             // heard.
             w.speaker->toggle(std::nullopt);
             w.speaker->jumpToBlock(5);
         },
         State::speaking, {"file pause", "file seek 5", "file resume"}},
        {"a speed change on a file only re-rates it", filePlaying,
         [=](World& w) { w.speaker->setSpeed(1.5); }, State::speaking, {"file rate 1.5"}},
        {"a speed change on a live voice restarts it at the current block",
         [=](World& w) {
             // Reporting block 4 moves the current block away from the start block, so the restart
             // shows which of the two is used: it must be 4, not 2.
             ownReady(w);
             toggleEn(w);
             w.own.onBlock(4);
         },
         [=](World& w) { w.speaker->setSpeed(1.5); }, State::speaking,
         {"own stop", "system stop", "blocks", "own read 4 of 10 speaker 6 speed 1.5"}},
        {"start blocks are clamped to the page's blocks", ownReady,
         [=](World& w) {
             // With ten blocks the valid indices run from 0 to 9, so 40 becomes 9 and -3 becomes
             // 0. Each jump stops the voice and fetches the blocks again.
             toggleEn(w);
             w.speaker->jumpToBlock(40);
             w.speaker->jumpToBlock(-3);
         },
         State::speaking,
         {"blocks", "own read 2 of 10 speaker 6 speed 1", "own stop", "system stop", "blocks",
          "own read 9 of 10 speaker 6 speed 1", "own stop", "system stop", "blocks",
          "own read 0 of 10 speaker 6 speed 1"}},
        {"stop during the delayed start ends queue play",
         [=](World& w) {
             // The article has no file, so its start is still pending when stop comes. It was not
             // finished, and therefore stays in the queue.
             w.queue = {"a"};
             w.speaker->playQueueItem(make("a")); // waits for its live start
         },
         [=](World& w) { w.speaker->stop(); }, State::idle, {"system stop"}, false, false, {}, {"a"}},
        {"a file heard to its end is marked heard and the queue moves on with its next article",
         [=](World& w) {
             // Both a and b have files, so b opens during the onEnd call itself and the row needs
             // no wait.
             queueOfThree(w);
             w.giveAudio("a");
             w.giveAudio("b");
             w.speaker->playQueueItem(make("a"));
         },
         [=](World& w) { w.file.current.onEnd(); }, State::speaking,
         {"next after a", "finished a", "file stop", "system stop", "advanced b", "file open b from -"}, true, false,
         {"a"}, {"b", "c"}},
        {"the built-in voice's end marks heard; the system voice's does not",
         [=](World& w) {
             w.queue = {"a", "b"};
             w.own.isReady = true;
             w.speaker->playQueueItem(make("a"));
             w.waitForQueueStart();
         },
         [=](World& w) {
             // The voices are switched before a ends, because b picks its voice when its own start
             // comes. Both articles leave the queue as finished, yet only a, read by the built-in
             // voice, is marked heard.
             w.own.isReady = false;
             Defaults::shared().setValue("anyVoice", true);
             w.own.onEnd();
             w.waitForQueueStart();
             // b has no language: read as English, worded on a worker first.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !w.speech.ids.isEmpty(); }, 5000));
             w.speechEnds(); // b, read by the system voice
         },
         State::idle,
         {"next after a", "finished a", "file stop", "system stop", "advanced b", "blocks", "system speak 8",
          "next after b", "finished b"},
         false, false, {"a"}, {}},
        {"skipping keeps the skipped article queued",
         [=](World& w) {
             // A skip asks for the next article but never reports this one finished, so a is
             // neither marked heard nor removed. b has no file, so its start is still pending and
             // no "blocks" appears, though the state is already speaking.
             queueOfThree(w);
             w.giveAudio("a");
             w.speaker->playQueueItem(make("a"));
         },
         [=](World& w) { w.file.onNext(); }, State::speaking,
         {"next after a", "file stop", "system stop", "advanced b"}, true, false, {},
         {"a", "b", "c"}},
        {"skipping does nothing without queue play", filePlaying, [=](World& w) { w.file.onNext ? w.file.onNext() : void(); },
         State::speaking, {}},
        {"a jump during queue play restarts only the route",
         [=](World& w) {
             // The jump must not look like an end or a skip: no hook of the queue is called and
             // queue play stays on.
             queueOfThree(w);
             w.speaker->playQueueItem(make("a"));
             w.waitForQueueStart();
         },
         [=](World& w) { w.speaker->jumpToBlock(3); }, State::speaking,
         {"own stop", "system stop", "blocks", "own read 3 of 10 speaker 6 speed 1"}, true, false, {},
         {"a", "b", "c"}},
        {"a pause during the delayed start cancels it; the next toggle starts at once",
         [=](World& w) {
             queueOfThree(w);
             w.speaker->playQueueItem(make("a"));
             w.speaker->toggle(std::nullopt);
             // Gives a start that was wrongly left pending its chance to run; without this the
             // check for "blocks" below would prove nothing.
             QCoreApplication::processEvents();
             EXPECT_EQ(w.speaker->state(), State::paused);
             // The resume in the next step is then seen to start within the toggle call, since
             // that step handles no events before its calls are compared.
             EXPECT_FALSE(w.log.calls.contains("blocks"));
         },
         [=](World& w) { w.speaker->toggle(std::nullopt); }, State::speaking,
         {"blocks", "own read 2 of 10 speaker 6 speed 1"}, true, false, {}, {"a", "b", "c"}},
        {"an empty page after the delayed start ends in idle with queue play off",
         [=](World& w) {
             // Emptied before the start so that the delayed fetch finds nothing. The article stays
             // queued, as it was never read.
             queueOfThree(w);
             w.blocks.clear();
             w.speaker->playQueueItem(make("a"));
         },
         [=](World& w) { w.waitForQueueStart(); }, State::idle, {"blocks", "system stop"}, false, false, {}, {"a", "b", "c"}},
        {"the built-in voice's failure is no end: nothing heard, nothing finished",
         [=](World& w) {
             // Neither "next after" nor "finished" may follow a failure; otherwise an article
             // nobody heard would leave the queue.
             queueOfThree(w);
             w.speaker->playQueueItem(make("a"));
             w.waitForQueueStart();
         },
         [=](World& w) { w.own.onFailure("engine gone"); }, State::idle, {"system stop"}, false, false, {},
         {"a", "b", "c"}},
        {"a file that breaks off is no end either",
         [=](World& w) {
             queueOfThree(w);
             w.giveAudio("a");
             w.speaker->playQueueItem(make("a"));
         },
         [=](World& w) { w.file.current.onFailure("damaged"); }, State::idle, {"system stop"}, false, false, {},
         {"a", "b", "c"}},
        {"a system voice whose output cannot open returns to idle",
         [=](World& w) {
             w.speaker->article = make("a", "de");
             w.goodSystemVoice("de");
             w.speaker->toggle(QStringLiteral("de"));
         },
         [=](World& w) { emit w.speech.failed("no output"); }, State::idle, {"system stop"}},
        {"the delayed start without any voice ends queue play quietly",
         [=](World& w) {
             // Unlike a toggle by the person, a start by the queue does not bring up the sheet, so
             // wantsVoice stays false. Nothing is logged on this path, so the row waits for the
             // state instead.
             w.queue = {"a"};
             w.speaker->playQueueItem(make("a", "de"));
         },
         [=](World& w) { EXPECT_TRUE(QTest::qWaitFor([&] { return w.speaker->state() == State::idle; }, 5000)); },
         State::idle, {},
         false, false, {}, {"a"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.given(w);
        // Setup calls are dropped here, after given has done its waiting, so that when starts from
        // an empty log.
        w.log.calls.clear();
        c.when(w);
        EXPECT_EQ(w.speaker->state(), c.state);
        EXPECT_EQ(w.log.calls, c.calls);
        EXPECT_EQ(w.speaker->queuePlaying(), c.queuePlaying);
        EXPECT_EQ(w.speaker->wantsVoice(), c.wantsVoice);
        for (const char* id : {"a", "b", "c"})
            EXPECT_EQ(w.heard(id), c.heard.contains(id)) << id;
        EXPECT_EQ(w.queue, c.queueAfter);
        // A flag left set would make the window's hook treat the person's next choice as the
        // speaker's own move and keep reading.
        EXPECT_FALSE(w.speaker->advancing);
    }
}

// Listening that cannot start or breaks off says why: the Listen button
// alone only falls back to idle.
TEST(Speaker, AFailureIsToldToThePerson)
{
    // The fakes for the file and the system voice fail with short internal texts that must be
    // replaced by a full sentence, while the built-in voice's text is passed on word for word.
    const struct {
        const char* name;
        std::function<void(World&)> when;
        QString notice;
    } cases[] = {
        {"a page with nothing to read",
         [](World& w) {
             w.blocks.clear();
             w.speaker->article = make("a", "de");
             w.goodSystemVoice("de");
             w.speaker->toggle(QStringLiteral("de"));
         },
         "This article has no text to read aloud."},
        {"a system voice that cannot play",
         [](World& w) {
             w.speaker->article = make("a", "de");
             w.goodSystemVoice("de");
             w.speaker->toggle(QStringLiteral("de"));
             emit w.speech.failed("no output");
         },
         "The system voice could not read this article."},
        {"a file that breaks off",
         [](World& w) {
             w.speaker->article = make("a");
             w.giveAudio("a");
             w.speaker->toggle(std::nullopt);
             w.file.current.onFailure("damaged");
         },
         "The article's audio file could not be played."},
        {"the built-in voice breaking off",
         [](World& w) {
             w.speaker->article = make("a");
             w.own.isReady = true;
             w.speaker->toggle(QStringLiteral("en"));
             w.own.onFailure("The sound could not be played.");
         },
         "The sound could not be played."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        int changes = 0;
        QObject::connect(w.speaker.get(), &Speaker::changed, [&] { ++changes; });
        c.when(w);
        // Counted after the action has returned, so signals sent during it do not suffice: another
        // change has to arrive from the event loop, or the window would have no cue to fetch the
        // notice.
        const int before = changes;
        // The window takes the notice when the speaker next says it changed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 5000));
        EXPECT_EQ(w.speaker->state(), State::idle);
        EXPECT_EQ(w.speaker->takeNotice(), std::optional<QString>(c.notice));
    }
    // A stop is no failure: nothing to tell.
    World w;
    w.speaker->article = make("a");
    w.own.isReady = true;
    w.speaker->toggle(QStringLiteral("en"));
    w.speaker->stop();
    EXPECT_EQ(w.speaker->takeNotice(), std::nullopt);
}

// Utterances carry ids, and a block is found from an id's place in the current reading. The test
// checks what each utterance is given, then that ids from a replaced reading can neither move the
// mark nor end the new one.
TEST(Speaker, SystemVoiceReadsFromTheStartBlockAndMarksOnlyItsOwnUtterances)
{
    World w;
    w.speaker->article = make("a", "de");
    w.goodSystemVoice("de");
    Defaults::shared().setValue("voiceSpeed", 1.5);
    Defaults::shared().setValue("speechVolume", 0.25);
    w.speaker->toggle(QStringLiteral("de"));
    // Checked directly after the toggle: German text is not worded on a worker, so it reaches the
    // voice within the call.
    ASSERT_EQ(w.speech.spoken.size(), 8);
    EXPECT_EQ(w.speech.spoken[0].text, "three"); // not normalised: German
    // The speed setting is scaled for the system voice: 1.5 arrives as a rate of 0.75.
    EXPECT_DOUBLE_EQ(w.speech.spoken[0].rate, 0.75);
    EXPECT_EQ(w.speech.spoken[0].volume, 0.25f);
    EXPECT_EQ(w.speech.spoken[0].voice, "espeak.de");
    // A block without closing punctuation is followed by a longer pause, 0.35, than one ending in
    // a full stop, 0.15.
    EXPECT_DOUBLE_EQ(w.speech.spoken[0].pauseAfter, 0.35);
    EXPECT_DOUBLE_EQ(w.speech.spoken[7].pauseAfter, 0.15); // "ten."

    // A copy, because the jump below starts a reading with ids of its own. Index 1 is the second
    // utterance, so with a start at block 2 it stands for block 3.
    const QList<quint64> earlier = w.speech.ids;
    emit w.speech.utteranceStarted(earlier[1]);
    EXPECT_EQ(w.speaker->currentBlock(), 3);
    w.speaker->jumpToBlock(6); // a new reading; the old utterances are stale
    emit w.speech.utteranceStarted(earlier[0]);
    emit w.speech.utteranceFinished(earlier.last());
    // Still 3: nothing of the new reading has started, and accepting the stale id would have moved
    // it back to 2. Likewise the stale last id would have ended the reading.
    EXPECT_EQ(w.speaker->currentBlock(), 3);
    EXPECT_EQ(w.speaker->state(), State::speaking);
    emit w.speech.utteranceFinished(w.speech.ids.first()); // not the last: nothing
    EXPECT_EQ(w.speaker->state(), State::speaking);
    emit w.speech.utteranceFinished(w.speech.ids.last());
    EXPECT_EQ(w.speaker->state(), State::idle);
    // A mark of -1 is sent at the end so that no block stays highlighted on the page.
    EXPECT_EQ(w.log.marks.last(), -1);
}

// English text is reworded on a worker, so a person can act between pressing Listen and the first
// utterance. Each row does one such thing and checks that only the reading still wanted reaches
// the voice.
TEST(Speaker, EnglishIsWordedForTheSystemVoiceAwayFromTheCallAndSpokenOnlyIfStillAsked)
{
    struct Meanwhile {
        const char* name;
        std::function<void(World&)> act; // while the texts are being worded
        State state;                     // once they are
        int fromBlock;                   // the block the spoken reading starts at; -1: nothing spoken
        // Runs after the wording has come back, for a row that needs a second action; empty in the
        // others.
        std::function<void(World&)> then = {};
    };
    const std::vector<Meanwhile> cases = {
        {"nothing", [](World&) {}, State::speaking, 2},
        {"a stop", [](World& w) { w.speaker->stop(); }, State::idle, -1},
        {"a jump", [](World& w) { w.speaker->jumpToBlock(6); }, State::speaking, 6},
        {"a pause", [](World& w) { w.speaker->toggle(QStringLiteral("en")); }, State::paused, -1},
        {"a pause, then a resume", [](World& w) { w.speaker->toggle(QStringLiteral("en")); }, State::paused, 2,
         [](World& w) { w.speaker->toggle(QStringLiteral("en")); }},
        {"another article from the queue", [](World& w) { w.speaker->playQueueItem(make("b", "en")); },
         State::speaking, 2},
    };
    for (const Meanwhile& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // Blocks whose worded text differs from what the page gives.
        for (qsizetype i = 0; i < w.blocks.size(); ++i)
            w.blocks[i] = QStringLiteral("Block %1 costs $%1 on 3 May 2021, see https://example.com/%1.").arg(i);
        w.speaker->article = make("a", "en");
        w.goodSystemVoice("en");
        Defaults::shared().setValue(QStringLiteral("voiceEngine"), QStringLiteral("system"));
        w.speaker->toggle(QStringLiteral("en"));
        EXPECT_EQ(w.speaker->state(), State::speaking) << "Listen shows as pressed at once";
        EXPECT_TRUE(w.speech.spoken.isEmpty()) << "worded on a worker, given to the voice from the event loop";
        c.act(w);
        // The wording of every reading asked for comes back: a reading to
        // be spoken is waited for; one dropped has had its wording back and
        // taken in once the workers are idle and the events it posted are
        // handled.
        if (c.name == std::string("another article from the queue")) {
            // The first "blocks" belongs to article a, the second to b, so two of them mean that
            // the delayed start of b has run and its wording was asked for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.log.calls.count(QStringLiteral("blocks")) == 2; }, 5000));
        }
        if (c.fromBlock >= 0 && !c.then) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.speech.spoken.isEmpty(); }, 5000));
        } else {
            // waitForDone handles no events, so the results posted by the workers are still queued
            // afterwards. Several rounds follow because handling one event may post another.
            ASSERT_TRUE(backgroundPool().waitForDone(5000));
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
        }
        // After a resume nothing more is waited for: the wording arrived during the pause, so the
        // toggle has to speak it within the call.
        if (c.then)
            c.then(w);
        if (c.fromBlock < 0) {
            EXPECT_TRUE(w.speech.spoken.isEmpty());
            EXPECT_EQ(w.speaker->state(), c.state);
            continue;
        }
        // The log is not cleared in this test, so one entry also proves that a reading dropped on
        // the way was never handed to the voice.
        EXPECT_EQ(w.log.calls.filter(QStringLiteral("system speak")).size(), 1) << w.log.calls.join(u',').toStdString();
        // A jump to block 6 leaves 10 - 6 = 4 utterances; a start at block 2 leaves 8.
        ASSERT_EQ(w.speech.spoken.size(), w.blocks.size() - c.fromBlock);
        for (qsizetype i = 0; i < w.speech.spoken.size(); ++i) {
            EXPECT_EQ(w.speech.spoken[i].text, normalizeForSpeech(w.blocks[c.fromBlock + i], SpeechInputs::current()))
                << "utterance " << i;
            // Guards the check above: if the wording left a block unchanged, raw text would pass
            // as worded text.
            EXPECT_NE(w.speech.spoken[i].text, w.blocks[c.fromBlock + i]);
        }
        // The marks follow the spoken reading's own utterances.
        emit w.speech.utteranceStarted(w.speech.ids[1]);
        EXPECT_EQ(w.speaker->currentBlock(), c.fromBlock + 1);
        EXPECT_EQ(w.speaker->state(), c.then ? State::speaking : c.state);
    }
}

TEST(Speaker, RecheckingVoicesStartsTheWaitingArticleOnceAGoodVoiceArrives)
{
    World w;
    w.speaker->article = make("a", "de");
    w.speaker->toggle(QStringLiteral("de"));
    ASSERT_TRUE(w.speaker->wantsVoice());
    w.goodSystemVoice("de");
    // The toggle above already looked for a voice, and that answer still stands although one has
    // been installed since.
    EXPECT_FALSE(w.speaker->hasGoodSystemVoice(QStringLiteral("de"))); // remembered until activation
    w.speaker->recheckVoices();
    EXPECT_FALSE(w.speaker->wantsVoice());
    EXPECT_EQ(w.speaker->waitingFor(), std::nullopt);
    EXPECT_EQ(w.speaker->state(), State::speaking);
}

// While the engine starts, its voices are unknown, so the speaker has to hold the request rather
// than decide that no voice is good enough. finishStarting then lets it carry the request out,
// unless it was withdrawn.
TEST(Speaker, WhatIsAskedOfTheSystemVoiceWhileItsEngineStartsIsDoneOnceItHas)
{
    struct Ask {
        const char* name;
        std::function<void(World&)> ask;
        std::function<void(World&)> meanwhile;
        State state;
        // Eight for a start at block 2, five for one at block 5, none after a stop. Pressing
        // Listen twice also gives eight: the second press must not pause or cancel the request
        // being held.
        int spoken;
    };
    const std::vector<Ask> asks = {
        {"Listen", [](World& w) { w.speaker->toggle(QStringLiteral("de")); }, {}, State::speaking, 8},
        {"the system voice from a block", [](World& w) { w.speaker->speakWithSystemVoice(QStringLiteral("de"), 5); }, {},
         State::speaking, 5},
        {"Listen, then a stop", [](World& w) { w.speaker->toggle(QStringLiteral("de")); },
         [](World& w) { w.speaker->stop(); }, State::idle, 0},
        {"Listen twice", [](World& w) { w.speaker->toggle(QStringLiteral("de")); },
         [](World& w) { w.speaker->toggle(QStringLiteral("de")); }, State::speaking, 8},
    };
    for (const Ask& a : asks) {
        World w;
        w.speaker->article = make("a", "de");
        w.goodSystemVoice("de");
        // Set before the request, so that the speaker meets an engine that cannot list its voices
        // yet.
        w.speech.starting = true;
        a.ask(w);
        if (a.meanwhile)
            a.meanwhile(w);
        EXPECT_FALSE(w.speaker->wantsVoice()) << a.name << ": no voice is asked for before the engine could say";
        EXPECT_TRUE(w.speech.spoken.isEmpty()) << a.name;
        w.speech.finishStarting();
        EXPECT_FALSE(w.speaker->wantsVoice()) << a.name;
        EXPECT_EQ(w.speaker->state(), a.state) << a.name;
        ASSERT_EQ(w.speech.spoken.size(), a.spoken) << a.name;
        if (a.spoken > 0) {
            EXPECT_EQ(w.speech.spoken[0].voice, "espeak.de") << a.name << ": the best voice, known once started";
        }
    }

    // With no good voice, one is asked for once the engine has started.
    World w;
    w.speaker->article = make("a", "de");
    // The same wait with no voice installed: the sheet may come up only when the engine can
    // confirm that there is none, and the language asked for is then kept in waitingFor.
    w.speech.starting = true;
    w.speaker->toggle(QStringLiteral("de"));
    EXPECT_FALSE(w.speaker->wantsVoice());
    w.speech.finishStarting();
    EXPECT_TRUE(w.speaker->wantsVoice());
    EXPECT_EQ(w.speaker->waitingFor(), QStringLiteral("de"));
}

} // namespace
} // namespace quillmar
