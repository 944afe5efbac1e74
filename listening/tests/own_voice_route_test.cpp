#include "listening/own_voice_route.h"
#include "listening/tests/support/voice_fixtures.h"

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

} // namespace
} // namespace quillmar
