#include "listening/own_voice_route.h"
#include "listening/sherpa_voice.h"
#include "listening/speaker.h"
#include "listening/tests/support/speaker_fakes.h"
#include "listening/tests/support/voice_fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeVoice;
using testing::waitUntil;

struct Heard {
    QList<int> blocks;
    int ends = 0;
    QStringList failures;
};

void read(OwnVoiceRoute& route, Heard& heard, QStringList blocks, double speed = 1)
{
    route.readAloud(
        blocks, 0, 6, speed, [&heard](int block) { heard.blocks << block; }, [&heard] { ++heard.ends; },
        [&heard](const QString& reason) { heard.failures << reason; });
}

TEST(OwnVoiceRoute, ReadsPausesAndEndsThroughTheVoice)
{
    FakeVoice fake;
    OwnVoiceRoute route(*fake.voice);
    EXPECT_TRUE(route.ready());
    Heard heard;
    read(route, heard, {QStringLiteral("Hello there.")}, 2);
    ASSERT_TRUE(waitUntil([&] { return fake.output.waiting() == 1; }));
    EXPECT_EQ(heard.blocks, QList<int>{0});
    ASSERT_FALSE(fake.engine->calls().isEmpty());
    EXPECT_EQ(fake.engine->calls().first().speaker, 6);
    EXPECT_FLOAT_EQ(fake.engine->calls().first().speed, 2 * 0.92f); // the title's pace, doubled
    route.pause();
    EXPECT_TRUE(fake.output.isPaused());
    route.resume();
    EXPECT_FALSE(fake.output.isPaused());
    fake.output.hearAll();
    EXPECT_EQ(heard.ends, 1);
    EXPECT_TRUE(heard.failures.isEmpty());
}

TEST(OwnVoiceRoute, AFailureReachesOnlyTheCurrentReading)
{
    FakeVoice missing(false);
    OwnVoiceRoute route(*missing.voice);
    EXPECT_FALSE(route.ready());
    Heard heard;
    read(route, heard, {QStringLiteral("Hello.")});
    ASSERT_TRUE(waitUntil([&] { return !heard.failures.isEmpty(); }));
    EXPECT_EQ(heard.failures, QStringList{QStringLiteral("The voice could not be loaded.")});
    EXPECT_EQ(heard.ends, 0);

    // A failure already reported, or one the voice reports after the
    // reading was stopped, calls nothing more.
    emit missing.voice->readingFailed(QStringLiteral("again"));
    EXPECT_EQ(heard.failures.size(), 1);
    FakeVoice fake;
    OwnVoiceRoute live(*fake.voice);
    Heard stopped;
    read(live, stopped, {QStringLiteral("Hello.")});
    live.stopReading();
    emit fake.voice->readingFailed(QStringLiteral("late"));
    EXPECT_TRUE(stopped.failures.isEmpty());
    EXPECT_EQ(stopped.ends, 0);
    ASSERT_TRUE(waitUntil([&] { return fake.voice->loaded(); })); // nothing left in flight
}

// An installed model whose speech library is not where the program looks,
// as an install that left it out: Listen on an English article reads it with
// the system voice and says why, once.
TEST(OwnVoiceRoute, AVoiceWhoseLibraryCannotLoadLeavesEnglishToTheSystemVoice)
{
    QTemporaryDir folder;
    const QString model = folder.filePath("bundle/model");
    QDir().mkpath(model);
    QFile(model + "/vocoder.int8.onnx").open(QIODevice::WriteOnly);
    const QString library = folder.filePath("lib/quillmar/sherpa-onnx/libsherpa-onnx-c-api.so");
    QuillmarVoice voice(VoicePlaces{model, folder.filePath("voices")}, VoiceSource{},
                        [library](const QString& at) { return createSherpaVoice(at, false, library); });
    testing::RecordingOutput output;
    voice.setOutput(&output);
    OwnVoiceRoute route(voice);
    testing::SpeakerLog log;
    testing::FakeSystemSpeech system(log);
    system.installed << SystemVoiceInfo{"gmw/en", "English", "en-gb", 2, {"en"}};
    Speaker speaker(SpeakerRoutes{{}, nullptr, &route, &system});
    speaker.setPage(SpeakerPage{[](auto done) { done({"Title", "First paragraph.", "Second."}, 1); },
                                [&](int block) { log.marks << block; }});
    QStringList notices;
    QObject::connect(&speaker, &Speaker::changed, [&] {
        if (const auto notice = speaker.takeNotice())
            notices << *notice;
    });
    QStringList kept;
    speaker.keepAudio = [&](const QString& id) { kept << id; };
    Article article;
    article.id = "a";
    article.lang = "en";
    speaker.article = article;

    ASSERT_TRUE(route.ready());
    speaker.toggle(QStringLiteral("en"));
    ASSERT_TRUE(waitUntil([&] { return !system.spoken.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{"Quillmar's voice could not be loaded, so the system voice reads instead."});
    EXPECT_EQ(system.spoken.size(), 2) << "from the page's first block";
    EXPECT_EQ(system.spoken[0].voice, "gmw/en");
    EXPECT_EQ(speaker.state(), Speaker::State::speaking);
    EXPECT_FALSE(speaker.usingOwn());
    EXPECT_FALSE(speaker.wantsVoice());

    // The next Listen goes to the system voice at once, asks for no audio
    // file the voice could not make, and says nothing more.
    speaker.stop();
    system.spoken.clear();
    kept.clear();
    speaker.toggle(QStringLiteral("en"));
    EXPECT_EQ(system.spoken.size(), 2);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(output.queued.size(), 0) << "the built-in voice made no sound";
    speaker.stop();
}

} // namespace
} // namespace quillmar
