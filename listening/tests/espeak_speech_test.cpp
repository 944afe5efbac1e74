#include "listening/capture_output.h"
#include "listening/espeak_speech.h"
#include "listening/tests/support/voice_fixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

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
    bool waitFor(const QString& event) { return QTest::qWaitFor([&] { return events.contains(event); }, 20000); }

    CaptureAudioOutput output;
    EspeakSpeech speech{output};
    QStringList events;
};

TEST(EspeakSpeech, ListsItsVoicesWithoutMbrola)
{
    SpeechWorld w;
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
    w.speech.pause();
    // The next word's end pauses the output with the rest still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.output.isPaused(); }, 20000));
    const qint64 left = w.output.queuedFrames();
    EXPECT_GT(left, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.output.queuedFrames(), left);
    EXPECT_FALSE(w.events.contains(QString("finish %1").arg(ids[0])));

    w.speech.resume();
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(ids[0])));
    w.speech.stop();
    EXPECT_EQ(w.output.queuedFrames(), 0);
    const QList<quint64> later = w.speech.speak({w.say("Later.")});
    ASSERT_TRUE(w.waitFor(QString("finish %1").arg(later[0])));
    EXPECT_FALSE(w.events.contains(QString("start %1").arg(ids[1]))); // the stopped reading stays silent
}

TEST(EspeakSpeech, EachLanguagesMainVoiceIsTheOneItsBareNameReads)
{
    SpeechWorld w;
    const QList<SystemVoiceInfo> voices = w.speech.voices();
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

    const auto none = [](const QString&) { return std::optional<SystemVoiceInfo>(); };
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
    const qint64 bound = 20 * 22050;
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.queuedFrames() >= bound; }, 20000));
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
    QTest::qWait(200);
    EXPECT_EQ(output.queuedFrames(), 0);
}

} // namespace
} // namespace quillmar
