/*
 * Writes tone files of known length and pitch and checks decoding and file playback by arithmetic
 * on the samples. The decoder tests pull chunks straight from the decoder until it reports an end
 * or an error. The player tests go through the whole player with a capturing output in place of a
 * sound device, and judge by what was captured, the callbacks and the stored position. Kept
 * positions and speed live in shared defaults, which are therefore reset before each player test.
 */
#include "listening/audio_decoder.h"
#include "listening/audio_player.h"
#include "listening/capture_output.h"
#include "listening/ffmpeg_playback.h"
#include "listening/tests/support/aac_file.h"
#include "platform/defaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct Decoded {
    QVector<float> samples;
    QString error;
    double sourceEnd = 0;
};

// A failed open returns its error with no samples. Otherwise restart() sets position and rate
// before the first next(), and the samples of a chunk that carries an error are still kept.
Decoded decodeAll(const QString& file, double rate, double from = 0)
{
    AudioDecoder decoder;
    Decoded out;
    if (!decoder.open(file, &out.error))
        return out;
    decoder.restart(from, rate);
    for (;;) {
        DecodedChunk chunk = decoder.next(0.25);
        out.samples += chunk.samples;
        out.sourceEnd = chunk.sourceEnd;
        if (!chunk.error.isEmpty()) {
            out.error = chunk.error;
            return out;
        }
        if (chunk.end)
            return out;
    }
}

// Upward zero crossings a second, away from the edges.
double frequencyOf(const QVector<float>& samples, int rate)
{
    // Skips a tenth of a second at each end, so the samples must last longer than a fifth of a
    // second. Three seconds at 22050 Hz leave 66150 - 4410 = 61740 samples, or 2.8 seconds, in
    // which a 440 Hz tone crosses upward about 1232 times; 1232 * 22050 / 61740 gives 440 again.
    const qsizetype from = rate / 10, to = samples.size() - rate / 10;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return crossings * double(rate) / double(to - from);
}

TEST(AudioDecoder, StretchingKeepsThePitchAndShortensTheTime)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("tone.m4a");
    ASSERT_TRUE(testing::writeToneFile(file, 3.0, 440));
    for (double rate : {1.0, 1.5, 0.5}) {
        SCOPED_TRACE(rate);
        const Decoded decoded = decodeAll(file, rate);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        // Three seconds become 2 at rate 1.5 and 6 at rate 0.5. The pitch must stay at 440, where
        // merely playing the samples faster or slower would give 660 or 220.
        EXPECT_NEAR(decoded.samples.size() / 22050.0, 3.0 / rate, 0.1);
        EXPECT_NEAR(frequencyOf(decoded.samples, 22050), 440, 6);
    }
    const Decoded late = decodeAll(file, 1.0, 2.0);
    EXPECT_NEAR(late.samples.size() / 22050.0, 1.0, 0.1);
}

TEST(AudioDecoder, AFileCutOffHalfwayIsAnErrorAndNoFileIsNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("cut.m4a");
    ASSERT_TRUE(testing::writeToneFile(file, 4.0, 440));
    QFile cut(file);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    // decodeAll puts an error from opening and one from a later chunk into the same field, so the
    // test accepts the failure at either point.
    const Decoded decoded = decodeAll(file, 1.0);
    EXPECT_FALSE(decoded.error.isEmpty());

    QFile text(dir.filePath("text.m4a"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all");
    text.close();
    AudioDecoder decoder;
    EXPECT_FALSE(decoder.open(text.fileName()));
    EXPECT_FALSE(decoder.open(dir.filePath("missing.m4a")));
}

class FilePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        ASSERT_TRUE(testing::writeToneFile(file, 12.0, 440));
    }
    bool open(std::optional<int> from = std::nullopt)
    {
        AudioFileRoute::Request r;
        r.file = file;
        r.id = "a";
        // Three blocks of four seconds each in the twelve-second file. Without `from`, the start
        // is left to the position kept under the id.
        r.times = {0, 4, 8};
        r.from = from;
        r.onBlock = [this](int b) { blocks << b; };
        r.onEnd = [this] { ++ends; };
        r.onFailure = [this](const QString& why) { failures << why; };
        return player.open(std::move(r));
    }

    // The order of these members matters: `file` is built from `dir`, and `player` makes playbacks
    // on `output`, which must be there before it and outlive it.
    QTemporaryDir dir;
    QString file = dir.filePath("a.m4a");
    CaptureAudioOutput output;
    AudioPlayer player{[this] { return std::make_unique<FfmpegPlayback>(output); }};
    QList<int> blocks;
    int ends = 0;
    QStringList failures;
};

TEST_F(FilePlayer, PlaysFromTheKeptPositionAndForgetsItAtTheEnd)
{
    // 6.5 lies in block 1, which runs from 4 to 8 seconds, and leaves 12 - 6.5 = 5.5 seconds to be
    // heard.
    Defaults::shared().setValue("audioPos:a", 6.5); // over 5 s before the end
    ASSERT_TRUE(open());
    EXPECT_NEAR(player.total(), 12, 0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 20000));
    EXPECT_NEAR(output.heard().size() / 22050.0, 5.5, 0.15);
    // Reported at once on opening; later blocks come with the ticker, which
    // the capture outruns.
    EXPECT_EQ(blocks.value(0), 1);
    EXPECT_FALSE(Defaults::shared().contains("audioPos:a"));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(FilePlayer, ASeekToABlockPlaysOnFromItsStart)
{
    Defaults::shared().setValue("voiceSpeed", 2.0);
    ASSERT_TRUE(open(1));
    // Paused before the seek, since sound from block 1 would add to the length measured at the
    // end.
    output.pause();
    player.seekToBlock(2);
    // Reported at once on opening; later blocks come with the ticker, which
    // the capture outruns.
    EXPECT_EQ(blocks.value(0), 1);
    output.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 20000));
    // Four seconds of the file at twice the speed.
    EXPECT_NEAR(output.heard().size() / 22050.0, 2.0, 0.15);
}

TEST_F(FilePlayer, ADamagedFileStopsKeepsItsPlaceAndIsNoEnd)
{
    QFile cut(file);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    ASSERT_TRUE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(player.hasFile());
    // SetUp cleared the defaults, so a position above 0 can only have been stored during this
    // playback.
    EXPECT_GT(Defaults::shared().number("audioPos:a"), 0);
}

} // namespace
} // namespace quillmar
