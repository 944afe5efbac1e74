#include "listening/capture_output.h"
#include "listening/espeak_speech.h"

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

} // namespace
} // namespace quillmar
