/*
 * Drives AudioPlayer with a fake engine whose clock the tests move by hand, so positions, rates
 * and ends can be checked without sound or waiting. PlayerWorld builds the player, hands it a
 * fresh engine through the factory and records the blocks, ends and failures it reports. Stored
 * positions and the speed go through the shared Defaults, which each new world resets, so a test
 * writes them after building its world and before opening a file. After that a test moves the
 * engine's time or emits its signals and compares what the player publishes, stores and reports.
 */
#include "listening/audio_player.h"
#include "listening/mpris.h"

#include "platform/defaults.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// An engine whose position the test sets; it plays nothing.
class FakeEngine final : public PlaybackEngine {
public:
    // A file name with "broken" in it stands for one the engine cannot load; it is how a test
    // makes open() fail.
    bool load(const QString& file) override { return !file.contains("broken"); }
    double duration() const override { return length; }
    double currentTime() const override { return time; }
    void setCurrentTime(double seconds) override { time = seconds; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void setRate(double r) override { speed = r; }
    double rate() const override { return speed; }
    void setVolume(float v) override { volume = v; }
    void stop() override { playing = false; }

    double length = 100;
    double time = 0;
    bool playing = false;
    double speed = 1;
    std::optional<float> volume;
};

struct PlayerWorld {
    PlayerWorld()
        : player([this] {
              // The length is copied when the engine is made, so a test has to set w.length before
              // it calls open().
              auto engine = std::make_unique<FakeEngine>();
              engine->length = length;
              // The player owns the engine; this pointer only lets the test move its clock and
              // emit its signals.
              last = engine.get();
              ++made;
              return engine;
          })
    {
        // Defaults outlive a single test, so a position or speed left by an earlier world would
        // otherwise change what this one opens with.
        Defaults::shared().resetForTesting();
    }
    bool open(std::optional<int> from = std::nullopt, QString file = "a.m4a")
    {
        AudioFileRoute::Request r;
        // The id is "a" whatever file is asked for, so positions are stored under "audioPos:a" in
        // all these tests.
        r.file = file;
        r.id = "a";
        r.times = times;
        r.from = from;
        r.title = "T";
        r.artist = "S";
        r.onBlock = [this](int b) { blocks << b; };
        r.onEnd = [this] { ++ends; };
        r.onFailure = [this](const QString& why) { failures << why; };
        return player.open(std::move(r));
    }

    double length = 100;
    QList<double> times{0, 4.0, 9.5};
    FakeEngine* last = nullptr;
    int made = 0;
    QList<int> blocks;
    int ends = 0;
    QStringList failures;
    // Declared last, so the fields its factory and callbacks use through `this` are set up before
    // the player and outlive it.
    AudioPlayer player;
};

TEST(AudioPlayer, OpensAtTheBlockOrTheStoredPositionUnlessNearTheEnd)
{
    // In a file of 600 s the last 5 s begin at 595: a stored 596 starts over, 594.9 is kept. Block
    // 3 starts at 30 and wins over the stored 300. The ten blocks are numbered 0 to 9, so 10 and
    // -1 fall back to the stored position.
    const struct {
        const char* name;
        QVariant stored;
        std::optional<int> from;
        double at;
    } cases[] = {
        {"near the end starts over", 596.0, {}, 0}, {"before the last 5 s", 594.9, {}, 594.9},
        {"nothing stored", QVariant(), {}, 0},       {"a block wins", 300.0, 3, 30},
        {"block 10 of 10 is none", 300.0, 10, 300},  {"block -1 is none", 300.0, -1, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld w;
        w.length = 600;
        w.times = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        if (c.stored.isValid())
            Defaults::shared().setValue("audioPos:a", c.stored);
        ASSERT_TRUE(w.open(c.from));
        EXPECT_DOUBLE_EQ(w.last->time, c.at);
        EXPECT_TRUE(w.last->playing);
    }
}

TEST(AudioPlayer, RateComesFromTheSpeedWithinWhatThePlayerTakes)
{
    // A missing speed and a speed of 0 both give the normal rate of 1. Other values are held
    // between 0.5 and 2.0, so 4.0 becomes 2.0 and 0.2 becomes 0.5.
    const struct {
        QVariant speed;
        double rate;
    } cases[] = {{QVariant(), 1}, {0, 1}, {1.5, 1.5}, {4.0, 2.0}, {0.2, 0.5}};
    for (const auto& c : cases) {
        PlayerWorld w;
        if (c.speed.isValid())
            Defaults::shared().setValue("voiceSpeed", c.speed);
        ASSERT_TRUE(w.open());
        EXPECT_DOUBLE_EQ(w.last->speed, c.rate);
    }
}

TEST(AudioPlayer, TicksReportBlocksPublishHalfSecondStepsAndStoreThePosition)
{
    // A block counts as reached slightly before its start: with a start at 4.0, 3.9 is still block
    // 0 but 3.96 is already block 1. Without times, or before the first start, the answer is block
    // 0.
    EXPECT_EQ(blockAt({0, 4.0, 9.5}, 3.9), 0);
    EXPECT_EQ(blockAt({0, 4.0, 9.5}, 3.96), 1);
    EXPECT_EQ(blockAt({0, 4.0, 9.5}, 9.46), 2);
    EXPECT_EQ(blockAt({}, 50), 0);
    EXPECT_EQ(blockAt({2, 4}, 1), 0);

    PlayerWorld w;
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.blocks, QList<int>{0}); // reported at once
    EXPECT_DOUBLE_EQ(w.player.total(), 100);
    w.last->time = 0.4;
    w.player.tick();
    EXPECT_DOUBLE_EQ(w.player.elapsed(), 0); // under half a second
    // 4.2 is more than half a second from the published 0 and past the start of block 1 at 4.0, so
    // one tick publishes, stores and reports. The second tick finds the same block and must not
    // report it again.
    w.last->time = 4.2;
    w.player.tick();
    w.player.tick();
    EXPECT_DOUBLE_EQ(w.player.elapsed(), 4.2);
    EXPECT_EQ(w.blocks, (QList<int>{0, 1}));
    EXPECT_DOUBLE_EQ(Defaults::shared().number("audioPos:a"), 4.2);
    EXPECT_DOUBLE_EQ(w.player.nowPlaying()->elapsed, 4.2);
}

TEST(AudioPlayer, SeeksAndSkipsLandWithinTheFile)
{
    // seek() takes a fraction of the length: 1.2 of 100 s would be 120 and is held to 99.5, half a
    // second before the end. Skipping back takes 15 s, from 40 to 25. With a duration of 0, or for
    // block 3 of a list that ends at 2, the position stays where it was.
    const struct {
        const char* name;
        double length;
        double at;
        std::function<void(AudioPlayer&)> act;
        double lands;
    } cases[] = {
        {"past the end", 100, 10, [](AudioPlayer& p) { p.seek(1.2); }, 99.5},
        {"before the start", 100, 10, [](AudioPlayer& p) { p.seek(-0.1); }, 0},
        {"half way", 100, 10, [](AudioPlayer& p) { p.seek(0.5); }, 50},
        {"no duration", 0, 10, [](AudioPlayer& p) { p.seek(0.5); }, 10},
        {"skip forward near the end", 100, 80, [](AudioPlayer& p) { p.skipForward(); }, 99.5},
        {"skip back near the start", 100, 10, [](AudioPlayer& p) { p.skipBackward(); }, 0},
        {"skip back", 100, 40, [](AudioPlayer& p) { p.skipBackward(); }, 25},
        {"to block 2", 100, 40, [](AudioPlayer& p) { p.seekToBlock(2); }, 9.5},
        {"to no block", 100, 40, [](AudioPlayer& p) { p.seekToBlock(3); }, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld w;
        w.length = c.length;
        ASSERT_TRUE(w.open());
        // Only the engine's clock is moved, without a tick. Landing at 25 from 40 shows that a
        // skip starts from the engine's time and not from the 0 published at opening.
        w.last->time = c.at;
        w.blocks.clear();
        c.act(w.player);
        EXPECT_DOUBLE_EQ(w.last->time, c.lands);
    }
    PlayerWorld w;
    ASSERT_TRUE(w.open());
    w.blocks.clear();
    w.player.seekToBlock(1);
    EXPECT_EQ(w.blocks, QList<int>{1}); // a seek reports its block at once
}

TEST(AudioPlayer, TheEndForgetsThePositionAndAFailureKeepsIt)
{
    PlayerWorld w;
    ASSERT_TRUE(w.open());
    w.last->time = 42;
    // The end drops the stored position and closes the file, so opening it again starts at 0 and
    // not at 42.
    emit w.last->finished();
    EXPECT_EQ(w.ends, 1);
    EXPECT_FALSE(Defaults::shared().contains("audioPos:a"));
    EXPECT_FALSE(w.player.nowPlaying());
    EXPECT_FALSE(w.player.hasFile());

    ASSERT_TRUE(w.open());
    EXPECT_DOUBLE_EQ(w.last->time, 0);
    w.last->time = 42;
    // A failure also closes the file, but it stores the engine's 42 s and reports through
    // onFailure, leaving the count of ends at 1.
    emit w.last->failed("damaged");
    EXPECT_EQ(w.ends, 1);
    EXPECT_EQ(w.failures, QStringList{"damaged"});
    EXPECT_DOUBLE_EQ(Defaults::shared().number("audioPos:a"), 42);
    EXPECT_FALSE(w.player.hasFile());
}

TEST(AudioPlayer, AFileThatCannotOpenLeavesTheOldOneStoppedWithItsPosition)
{
    PlayerWorld w;
    ASSERT_TRUE(w.open());
    w.last->time = 30;
    // The file that was playing is stopped and its 30 s stored even though the new one cannot be
    // opened, so no file is left open afterwards.
    EXPECT_FALSE(w.open(std::nullopt, "broken.m4a"));
    EXPECT_FALSE(w.player.hasFile());
    EXPECT_DOUBLE_EQ(Defaults::shared().number("audioPos:a"), 30);

    w.player.stop(); // with no file: nothing stored
    EXPECT_DOUBLE_EQ(Defaults::shared().number("audioPos:a"), 30);
}

TEST(AudioPlayer, RemoteCommandsActOnlyWithAFileAndGoThroughTheController)
{
    PlayerWorld w;
    QList<bool> asked;
    // This hook only records the request and leaves the player as it is. The test therefore clears
    // `playing` by hand below before the second toggle can ask for play.
    w.player.remote = [&](bool play) { asked << play; };
    w.player.remotePlayPause(); // no file
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_TRUE(w.open());
    w.player.remotePlayPause();
    // Play while playing asks for nothing, so `asked` holds just the pause from the first toggle
    // and the play from the second.
    w.player.remotePlay(); // already playing
    w.last->playing = false;
    w.player.remotePlayPause();
    EXPECT_EQ(asked, (QList<bool>{false, true}));

    EXPECT_FALSE(w.player.canGoNext());
    int nexts = 0;
    // Setting the handler is what makes canGoNext() true. It belongs to the player and not to the
    // open file, so stop() leaves it in place.
    w.player.setOnNext([&] { ++nexts; });
    w.player.stop();
    w.player.next(); // kept across stop
    EXPECT_EQ(nexts, 1);
    EXPECT_TRUE(w.player.canGoNext());
}

TEST(AudioPlayer, WithoutASessionBusTheMediaControlsStayQuietlyAway)
{
    // Nothing in this program has touched the session bus yet.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmar-bus");
    // Qt opens the shared session bus connection once, on first use, so the false address has to
    // be in place before attach(). Without a bus no MprisService stays behind as a child, and the
    // file opens and plays as usual.
    PlayerWorld w;
    MprisService::attach(w.player);
    ASSERT_TRUE(w.open());
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    EXPECT_TRUE(w.player.findChildren<MprisService*>().isEmpty());
    EXPECT_TRUE(w.player.isPlaying());
}

} // namespace
} // namespace quillmar
