/*
 * Runs the real eSpeak engine through EspeakSpeech, from its start on a worker to the voices it
 * lists, the order of its events, pausing, stopping and the cutting of long text. Utterances given
 * to speak() come back as ids, and the started and finished signals carry those ids, so tests
 * match on text such as "finish 7". Results arrive while the Qt event loop runs, which is why a
 * test waits with qWaitFor before it reads them. CaptureAudioOutput hears sound by itself, while
 * RecordingOutput hears only when told, which lets a test hold playback still and measure how far
 * synthesis runs ahead.
 */
#include "listening/capture_output.h"
#include "listening/espeak_speech.h"
#include "listening/speaker.h"
#include "listening/speech_text.h"
#include "listening/voice_rules.h"
#include "listening/tests/support/voice_fixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Keeps one log of starts and finishes in the order they arrive, so a test can check order and
// absence as well as presence. The connected lambdas hold this object's address, so it has to stay
// where it was built.
struct SpeechWorld {
    SpeechWorld()
    {
        QObject::connect(&speech, &SystemSpeech::utteranceStarted, [this](quint64 id) { events << QString("start %1").arg(id); });
        QObject::connect(&speech, &SystemSpeech::utteranceFinished, [this](quint64 id) { events << QString("finish %1").arg(id); });
    }
    Utterance say(const QString& text, double pause = 0.15)
    {
        Utterance u;
        u.text = text;
        u.voice = QStringLiteral("gmw/en");
        u.pauseAfter = pause;
        return u;
    }
    // Matches a whole entry, so waiting for "start 1" is not satisfied by "start 12". The wait
    // runs the event loop, without which the log would not grow, and gives up with false after 20
    // seconds.
    bool waitFor(const QString& event) { return QTest::qWaitFor([&] { return events.contains(event); }, 20000); }

    // Declared before speech because speech is built from it. Members are destroyed in reverse
    // order, so the output also outlives the speech that uses it.
    CaptureAudioOutput output;
    EspeakSpeech speech{output};
    QStringList events;
};

TEST(EspeakSpeech, TheEngineStartsOffTheMainThreadAndWhatIsSaidMeanwhileWaitsForIt)
{
    SpeechWorld w;
    QSignalSpy ready(&w.speech, &SystemSpeech::becameReady);
    // No event loop has run since the speech was built, so these two checks see it before its
    // engine is reported ready.
    EXPECT_FALSE(w.speech.ready());
    EXPECT_TRUE(w.speech.voices().isEmpty()) << "the voices are read on the worker";
    const QList<quint64> ids = w.speech.speak({w.say("Said at once.")});
    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(ids[0])));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(w.speech.ready());
    EXPECT_GT(w.speech.voices().size(), 100);
    // At 22050 frames a second this asks for more than 5512 frames, about a quarter of a second:
    // enough to show real sound came out, without tying the test to an exact length.
    EXPECT_GT(w.output.heard().size(), 22050 / 4);
}

TEST(EspeakSpeech, ListsItsVoicesWithoutMbrola)
{
    SpeechWorld w;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.speech.ready(); }, 20000));
    const QList<SystemVoiceInfo> voices = w.speech.voices();
    EXPECT_GT(voices.size(), 100);
    for (const SystemVoiceInfo& v : voices) {
        EXPECT_FALSE(v.identifier.startsWith(u"mb/")) << v.identifier.toStdString();
        EXPECT_EQ(v.quality, 2);
    }
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const SystemVoiceInfo& v) { return v.language == u"en-gb"; }));
}

TEST(EspeakSpeech, UtterancesStartAndFinishInOrderWithTheirPausesBetween)
{
    SpeechWorld w;
    const QList<quint64> ids = w.speech.speak({w.say("Hello there.", 0.35), w.say("Second one.", 0.15)});
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(ids[1])));
    // Comparing the whole list, not single entries, also catches a doubled event or a second start
    // that comes before the first finish.
    EXPECT_EQ(w.events, (QStringList{QString("start %1").arg(ids[0]), QString("finish %1").arg(ids[0]),
                                     QString("start %1").arg(ids[1]), QString("finish %1").arg(ids[1])}));
    EXPECT_EQ(w.output.sampleRate(), 22050);
    EXPECT_GT(w.output.heard().size(), 22050 / 2);
}

TEST(EspeakSpeech, PauseHaltsAtAWordAndStopSilencesWithNoLateEvents)
{
    SpeechWorld w;
    const QList<quint64> ids = w.speech.speak({w.say("One two three four five six seven eight nine ten."), w.say("After.")});
    ASSERT_TRUE(w.waitFor(QString("start %1").arg(ids[0])));
    // Asked for once the first utterance has started, so there is a word in progress whose end the
    // pause can wait for. The ten short words leave plenty still to be said after it.
    w.speech.pause();
    // The next word's end pauses the output with the rest still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.output.isPaused(); }, 20000));
    EXPECT_GT(w.output.queuedFrames(), 0);
    // Paused, nothing more is heard, though synthesis may still queue what
    // follows.
    const qsizetype heard = w.output.heard().size();
    QTest::qWait(200);
    EXPECT_EQ(w.output.heard().size(), heard);
    EXPECT_FALSE(w.events.contains(QString("finish %1").arg(ids[0])));

    w.speech.resume();
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(ids[0])));
    // The stop has to land after the first utterance finishes and before the second starts, which
    // is the gap left by the first one's pause of 0.15.
    w.speech.stop();
    EXPECT_EQ(w.output.queuedFrames(), 0);
    const QList<quint64> later = w.speech.speak({w.say("Later.")});
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(later[0])));
    EXPECT_FALSE(w.events.contains(QString("start %1").arg(ids[1]))); // the stopped reading stays silent
}

TEST(EspeakSpeech, EachLanguagesMainVoiceIsTheOneItsBareNameReads)
{
    SpeechWorld w;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.speech.ready(); }, 20000));
    const QList<SystemVoiceInfo> voices = w.speech.voices();
    // Gathers each voice that claims the language, not just the first, so the one-item lists
    // expected below also prove that no two voices claim it.
    const auto mainOf = [&](const QString& language) {
        QStringList found;
        for (const SystemVoiceInfo& v : voices)
            if (v.mainFor.contains(language))
                found << v.identifier;
        return found;
    };
    EXPECT_EQ(mainOf("en"), QStringList{"gmw/en"});
    EXPECT_EQ(mainOf("pt"), QStringList{"roa/pt"});
    EXPECT_EQ(mainOf("de"), QStringList{"gmw/de"});

    // Stands in for the lookup that bestSystemVoice takes last and never offers a voice, so the
    // choice rests on the article's language, the voice list and the locale.
    const auto none = [](const QString&) { return std::optional<SystemVoiceInfo>(); };
    // The article's language decides first, and the locale only refines it: "en" under en_US gives
    // the American voice, but "en" under de_DE stays "gmw/en". With no language the locale
    // chooses, so de_DE gives "gmw/de", while "C" falls back to English. An empty language under
    // "C" gives the same voice as none at all.
    const struct {
        std::optional<QString> article;
        const char* locale;
        const char* voice;
    } cases[] = {
        {QStringLiteral("en"), "C", "gmw/en"},           {QStringLiteral("en"), "de_DE", "gmw/en"},
        {std::nullopt, "C", "gmw/en"},                   {QString(), "C", "gmw/en"},
        {QStringLiteral("en-US"), "C", "gmw/en-US"},     {QStringLiteral("en"), "en_US", "gmw/en-US"},
        {QStringLiteral("pt"), "C", "roa/pt"},           {QStringLiteral("pt-BR"), "de_DE", "roa/pt-BR"},
        {QStringLiteral("it"), "C", "roa/it"},           {std::nullopt, "de_DE", "gmw/de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.article ? c.article->toStdString() : std::string("(none)")) + " in " + c.locale);
        const auto best = bestSystemVoice(c.article, voices, QString::fromLatin1(c.locale), none);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->identifier, QString::fromLatin1(c.voice));
    }
}

TEST(EspeakSpeech, SynthesisStaysABoundedDistanceAheadOfWhatIsHeard)
{
    // An output that hears nothing until told: a long article waits to be heard.
    testing::RecordingOutput output;
    EspeakSpeech speech(output);
    Utterance sentence;
    sentence.text = QStringLiteral("The harbour wall was built that winter, stone by stone, by men who had never "
                                   "seen the sea before they came to the town.");
    sentence.voice = QStringLiteral("gmw/en");
    sentence.pauseAfter = 0.15;
    const QList<quint64> ids = speech.speak(QList<Utterance>(400, sentence)); // about half an hour
    ASSERT_EQ(ids.size(), 400);
    // Twenty seconds of sound, 20 * 22050 = 441,000 frames. The checks below allow ten seconds
    // more, 661,500 frames, because a sentence under way when the bound is reached is still queued
    // whole.
    const qint64 bound = 20 * 22050;
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.queuedFrames() >= bound; }, 20000));
    // Gives synthesis time to run on past the bound if nothing held it back. Checking at once
    // would pass even without a limit.
    QTest::qWait(300);
    // One sentence past the bound at most, and nothing made that is not queued.
    EXPECT_LT(output.queuedFrames(), bound + 10 * 22050);
    EXPECT_EQ(speech.aheadFrames(), output.queuedFrames());

    // As it is heard, more is made.
    output.hearAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.queuedFrames() >= bound; }, 20000));
    EXPECT_LT(output.queuedFrames(), bound + 10 * 22050);

    // A stop drops what is queued and makes nothing more.
    speech.stop();
    EXPECT_EQ(output.queuedFrames(), 0);
    EXPECT_EQ(speech.aheadFrames(), 0);
    // A piece still being made when the stop came would show up in the queue during this wait.
    QTest::qWait(200);
    EXPECT_EQ(output.queuedFrames(), 0);
}

// A paragraph of this many characters, of sentences like a novel's.
QString longParagraph(qsizetype characters)
{
    // With its closing space the sentence is 127 characters. Whole sentences are added until the
    // length is reached, so the result may run over: 2000 gives 16 of them, 2031 characters once
    // the last space is trimmed.
    const QString sentence = QStringLiteral("The ferry kept its hours through the storm, and the town, which had "
                                            "waited all week for news, gathered on the quay to meet it. ");
    QString paragraph;
    while (paragraph.size() < characters)
        paragraph += sentence;
    return paragraph.trimmed();
}

TEST(EspeakSpeech, LongTextIsCutIntoSentencesAndRunOnsBetweenWords)
{
    EXPECT_EQ(systemVoicePieces(QStringLiteral("A short block.")), QStringList{"A short block."});
    const QStringList sentences = systemVoicePieces(longParagraph(2000));
    EXPECT_GT(sentences.size(), 10);
    for (const QString& piece : sentences)
        EXPECT_TRUE(piece.endsWith(u'.')) << piece.toStdString();
    // A transcript without full stops, and a script without spaces.
    const QString runOn = QStringLiteral("and then we went down to the water ").repeated(100).trimmed();
    const QStringList words = systemVoicePieces(runOn);
    EXPECT_GT(words.size(), 5);
    // Joining with single spaces gives the text back exactly, so the cuts fall on spaces and no
    // word is lost or split. The text is 3499 characters, so pieces of at most 400 mean at least
    // nine.
    EXPECT_EQ(words.join(u' '), runOn);
    for (const QString& piece : words)
        EXPECT_LE(piece.size(), 400);
    // A thousand characters with no space or full stop to cut at. Joined with nothing between, the
    // pieces must still give back the same text.
    const QString unspaced = QString(1000, QChar(0x6587));
    EXPECT_EQ(systemVoicePieces(unspaced).join(QString()), unspaced);
}

// A 200,000-character paragraph (a book's run-on chapter) is heard from its
// first sentence on, never made whole first; a stop drops the rest of it,
// and what is read next starts at once.
TEST(EspeakSpeech, ALongParagraphIsMadeAPieceAtATimeAndAStopEndsIt)
{
    testing::RecordingOutput output;
    EspeakSpeech speech(output);
    QStringList events;
    QObject::connect(&speech, &SystemSpeech::utteranceStarted, [&](quint64 id) { events << QString("start %1").arg(id); });
    QObject::connect(&speech, &SystemSpeech::utteranceFinished, [&](quint64 id) { events << QString("finish %1").arg(id); });
    Utterance paragraph;
    paragraph.text = longParagraph(200'000);
    paragraph.voice = QStringLiteral("gmw/en");
    const QList<quint64> ids = speech.speak({paragraph});
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.queuedFrames() > 0; }, 20000));
    ASSERT_TRUE(output.hearNext());
    // The start is reported once the first piece is heard. There is no finish yet, since the
    // paragraph has many more pieces to go and its single id covers them all.
    EXPECT_EQ(events, QStringList{QString("start %1").arg(ids[0])});
    // Made as it is heard: some twenty seconds ahead, not the hours of the whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.queuedFrames() >= 20 * 22050; }, 20000));
    EXPECT_LT(speech.aheadFrames(), 60 * 22050);

    speech.stop();
    EXPECT_EQ(output.queuedFrames(), 0);
    Utterance next = paragraph;
    next.text = QStringLiteral("The next article.");
    const QList<quint64> later = speech.speak({next});
    // This output hears nothing by itself and pieces arrive one after another, so each poll hears
    // what has been queued since the last, until the finish is reported.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output.hearAll();
            return events.contains(QString("finish %1").arg(later[0]));
        },
        20000));
    // The stopped paragraph keeps its start but never gets a finish, and nothing of it comes
    // between the events of the next article.
    EXPECT_EQ(events, (QStringList{QString("start %1").arg(ids[0]), QString("start %1").arg(later[0]),
                                   QString("finish %1").arg(later[0])}));
}

TEST(EspeakSpeech, AnAbandonedSynthesisEndsEarly)
{
    // This test calls the engine directly, with no EspeakSpeech to start it, so it has to be
    // initialized before the first synthesis.
    ASSERT_GT(espeak::initialize(), 0);
    const QString text = longParagraph(600);
    const SynthesisedSpeech whole = espeak::synthesise(text, QStringLiteral("gmw/en"), 175);
    // The last argument asks whether to give up, and it says yes from the first time it is asked.
    // Some sound may be made before that, so the result is compared with a quarter of the whole,
    // not with nothing.
    const SynthesisedSpeech abandoned = espeak::synthesise(text, QStringLiteral("gmw/en"), 175, [] { return true; });
    ASSERT_TRUE(whole.error.isEmpty());
    EXPECT_LT(abandoned.samples.size(), whole.samples.size() / 4);
}

// The page is told which block is read, in order, when a block is spoken in
// several pieces.
TEST(EspeakSpeech, TheBlockBeingReadIsMarkedRightAcrossPieces)
{
    CaptureAudioOutput output;
    EspeakSpeech speech(output);
    const QStringList blocks{QStringLiteral("A title"), longParagraph(900), QStringLiteral("The end.")};
    ASSERT_GT(systemVoicePieces(blocks[1]).size(), 3);
    QList<int> marks;
    // Only the system speech is given as a voice. The page hands over the blocks with 0 as the
    // place to start, and the second function records each mark it is sent.
    Speaker speaker(SpeakerRoutes{SpeakerPage{[&](auto done) { done(blocks, 0); }, [&](int block) { marks << block; }},
                                  nullptr, nullptr, &speech});
    speaker.speakWithSystemVoice(QStringLiteral("en"), std::nullopt);
    // Once the engine has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaker.state() == Speaker::State::speaking; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaker.state() == Speaker::State::idle; }, 60000));
    // The middle block is spoken in more than three pieces but marked once, and -1 clears the mark
    // at the end.
    EXPECT_EQ(marks, (QList<int>{0, 1, 2, -1}));
    // Every piece was heard: about as long as the text read whole.
    const SynthesisedSpeech whole = espeak::synthesise(normalizeForSpeech(blocks[1]), QStringLiteral("gmw/en"),
                                                       wordsPerMinute(0.5));
    // Only a lower bound: pieces made one by one need not add up to exactly the length of the
    // block made whole, and the title and the last block are heard as well.
    EXPECT_GT(output.heard().size(), whole.samples.size() * 9 / 10);
}

} // namespace
} // namespace quillmar
