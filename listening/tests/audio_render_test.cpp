/*
 * Checks how speech pieces become one sound file and a list of block start times. renderSound is
 * first run with a made-up sound source and a frame counter, so each time can be worked out
 * exactly from characters and pauses. The pipelined writer is then run against a disk that fills
 * up, to show that order and errors survive the hand-over. At the end the fake voice writes a real
 * AAC file, and its container, length and times are compared with a second render of the same
 * blocks.
 */
#include "listening/aac_writer.h"
#include "listening/audio_render.h"
#include "listening/quillmar_voice.h"
#include "listening/tests/support/voice_fixtures.h"
#include "platform/defaults.h"

#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Keeps the frames written, as a file would hold them.
class FrameCounter final : public SoundWriter {
public:
    bool write(const float*, qint64 frames) override
    {
        writes.append(frames);
        total += frames;
        return true;
    }
    QString error() const override { return {}; }
    QList<qint64> writes;
    qint64 total = 0;
};

// At this rate the pauses are whole numbers of frames: 0.25 s is 6000, 0.4 s is 9600, 0.7 s is
// 16800 and 0.9 s is 21600.
constexpr int kRate = 24000;

// One frame per character, nothing for "-".
std::vector<float> sound(const VoicePiece& piece, float)
{
    return piece.text == u"-" ? std::vector<float>{} : std::vector<float>(size_t(piece.text.size()), 0.5f);
}

TEST(AudioRender, BlockTimesFollowThePiecesAndPauses)
{
    // A short block without closing punctuation, such as "A heading", gets a heading's pause. This
    // text has no closing mark either, but its length makes it prose.
    const QString para = QStringLiteral(
        "A paragraph that runs well past eighty-nine characters, so that whatever it ends with it counts as prose");
    // In the first case "Ab" and "Cd" give 2 frames each with 6000 between pieces of one block,
    // then 21600 follow the title. Block 1 starts at frame 4 + 6000 + 21600 = 27604, and the 3
    // frames of "Efg" bring the total to 27607.
    struct Case {
        const char* name;
        QList<VoicePiece> pieces;
        QStringList blocks;
        QList<double> times;
        // In the case of the silent piece, "T" is 1 frame and its pause 21600, so block 1 starts
        // at 21601 although "-" gives no samples. The 6000 between pieces still follow, then 1
        // frame for "P".
        qint64 frames;
    } cases[] = {
        {"title then paragraph: 0.9 s after the title's last piece",
         {{0, QStringLiteral("Ab")}, {0, QStringLiteral("Cd")}, {1, QStringLiteral("Efg")}},
         {QStringLiteral("Ab Cd"), para},
         {0.0, (4 + 6000 + 21600) / double(kRate)},
         4 + 6000 + 21600 + 3},
        {"a heading is followed by 0.7 s, a paragraph by 0.4 s",
         {{0, QStringLiteral("T")}, {1, QStringLiteral("H")}, {2, QStringLiteral("P")}, {3, QStringLiteral("Q")}},
         {QStringLiteral("T"), QStringLiteral("A heading"), para, para},
         {0.0, 21601.0 / kRate, (21602.0 + 16800) / kRate, (21603.0 + 16800 + 9600) / kRate},
         21604 + 16800 + 9600},
        {"a middle block without pieces takes the next block's time; the last ones take the length",
         {{0, QStringLiteral("T")}, {2, QStringLiteral("P")}},
         {QStringLiteral("T"), QStringLiteral("🙂"), para, QStringLiteral("🙂"), QStringLiteral("🙂")},
         {0.0, 21601.0 / kRate, 21601.0 / kRate, 21602.0 / kRate, 21602.0 / kRate},
         21602},
        {"a piece without samples keeps its pause",
         {{0, QStringLiteral("T")}, {1, QStringLiteral("-")}, {1, QStringLiteral("P")}},
         {QStringLiteral("T"), para},
         {0.0, 21601.0 / kRate},
         21601 + 6000 + 1},
        {"nothing to say: every time is 0",
         {},
         {QStringLiteral("🙂"), QStringLiteral("🙂")},
         {0.0, 0.0},
         0},
    };
    for (const Case& c : cases) {
        FrameCounter writer;
        const auto made = renderSound(c.pieces, c.blocks, kRate, sound, writer);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->frames, c.frames) << c.name;
        // The pauses go through the writer as well, so the frames written have to match the frames
        // reported.
        EXPECT_EQ(writer.total, c.frames) << c.name;
        // The sizes are asserted first because the loop below indexes both lists.
        ASSERT_EQ(made->blockTimes.size(), c.times.size()) << c.name;
        for (qsizetype i = 0; i < c.times.size(); ++i)
            EXPECT_DOUBLE_EQ(made->blockTimes[i], c.times[i]) << c.name << " block " << i;
    }
}

TEST(AudioRender, TheTitleIsMadeALittleSlowerAndTheRestAtTheModelsPace)
{
    QList<float> speeds;
    FrameCounter writer;
    const auto made = renderSound({{0, QStringLiteral("T")}, {1, QStringLiteral("P")}},
                                  {QStringLiteral("T"), QStringLiteral("P.")}, kRate,
                                  [&](const VoicePiece& piece, float speed) {
                                      // renderSound passes the speed to the source for each piece:
                                      // 0.92 for block 0, the title, and 1.0 for the others.
                                      speeds << speed;
                                      return sound(piece, speed);
                                  },
                                  writer);
    ASSERT_TRUE(made);
    EXPECT_EQ(speeds, (QList<float>{0.92f, 1.0f}));
}

// Fails every write once `limit` frames have been written.
class FullDisk final : public SoundWriter {
public:
    explicit FullDisk(qint64 limit) : m_limit(limit) {}
    bool write(const float* samples, qint64 frames) override
    {
        // A buffer that would pass the limit is refused whole, so neither `values` nor `total`
        // holds a part of it.
        if (total + frames > m_limit)
            return false;
        for (qint64 i = 0; i < frames; ++i)
            values.push_back(samples[i]);
        total += frames;
        return true;
    }
    QString error() const override { return QStringLiteral("No space left on device"); }
    std::vector<float> values;
    qint64 total = 0;

private:
    qint64 m_limit;
};

TEST(AudioRender, ThePipelinedWriterKeepsTheOrderAndPassesOnAFailure)
{
    const auto run = [](FullDisk& disk, int buffers) {
        PipelinedSoundWriter pipelined(disk, 2);
        bool accepted = true;
        for (int i = 0; i < buffers && accepted; ++i) {
            // Buffer i has 100 + i samples, all of value i, so both a lost buffer and a swapped
            // one show up in the result. It is destroyed at the end of each round, so the writer
            // may not use its pointer after write() has returned.
            const std::vector<float> buffer(size_t(100 + i), float(i));
            accepted = pipelined.write(buffer.data(), qint64(buffer.size()));
        }
        EXPECT_TRUE(pipelined.write(nullptr, 0)) << "nothing to write is never a failure";
        // The braces evaluate from left to right, so drain() has finished before error() is read.
        // Reading the error first could miss a failure that only the drain brings back.
        return std::pair{accepted && pipelined.drain(), pipelined.error()};
    };
    FullDisk roomy(1'000'000);
    const auto [written, none] = run(roomy, 50);
    EXPECT_TRUE(written);
    EXPECT_TRUE(none.isEmpty());
    // Fifty buffers of 100 samples plus 0 + 1 + ... + 49 extra: 5000 + 1225 = 6225.
    ASSERT_EQ(roomy.total, 50 * 100 + 49 * 50 / 2);
    qint64 at = 0;
    // `at` moves on by the size of buffer i before i is raised, giving 0, 100, 201 and so on, the
    // first sample of each buffer.
    for (int i = 0; i < 50; at += 100 + i, ++i)
        ASSERT_EQ(roomy.values[size_t(at)], float(i)) << i;

    // The failure comes back through a later write or the drain, never lost.
    FullDisk full(1000);
    const auto [failed, why] = run(full, 50);
    EXPECT_FALSE(failed);
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
    // The first nine buffers come to 936 samples; the tenth has 109 and would reach 1045, so it is
    // refused.
    EXPECT_LE(full.total, 1000);
}

TEST(AudioRender, TheFileIsMonoAacInMpeg4AsLongAsWhatWasWritten)
{
    testing::FakeVoice fake(true, 44100, 2000);
    ASSERT_TRUE(testing::await(fake.voice->load()));
    const QStringList blocks{QStringLiteral("The harbour at night"),
                             QStringLiteral("Boats come in. The wall holds. Nobody sleeps until the tide turns.")};
    const QString part = fake.folder.path() + QStringLiteral("/a.m4a.part");
    const auto times = testing::await(fake.voice->makeAudioFile(blocks, 6, part));
    ASSERT_TRUE(times) << times.error().message.toStdString();
    ASSERT_EQ(times->size(), 2);
    EXPECT_EQ(times->first(), 0.0);

    // The same blocks are rendered again with the same engine, voice and rate but into a counter,
    // which gives the exact times and frames the file should have.
    FrameCounter counter;
    const auto expected = renderSound(renderPiecesOf(blocks), blocks, 44100,
                                      [&](const VoicePiece& p, float s) { return fake.engine->generate(p.text, 6, s); },
                                      counter);
    ASSERT_TRUE(expected);
    EXPECT_EQ(times.value(), expected->blockTimes);

    const AudioFileInfo info = readAudioFileInfo(part, true);
    EXPECT_TRUE(info.container.contains(QStringLiteral("mp4"))) << info.container.toStdString();
    EXPECT_EQ(info.codec, QStringLiteral("aac"));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 44100);
    // Asked for at 64 kbit/s; a quiet tone and long pauses need less.
    EXPECT_GT(info.bitRate, 8000);
    EXPECT_LE(info.bitRate, 72000);
    // AAC stores sound in packets of 1024 samples, so the file's length may differ from the
    // rendered one by up to a packet, about 0.023 s at 44100.
    EXPECT_NEAR(double(info.frames), double(expected->frames), 1024);
    EXPECT_NEAR(info.duration, double(expected->frames) / 44100, 1024.0 / 44100);

    // The listening speed plays no part in a file made ahead.
    Defaults::shared().setValue(QStringLiteral("voiceSpeed"), 2.0);
    const QString again = fake.folder.path() + QStringLiteral("/b.m4a.part");
    ASSERT_TRUE(testing::await(fake.voice->makeAudioFile(blocks, 6, again)));
    // At twice the speed the file would be clearly shorter; equal frame counts show that the
    // setting was ignored.
    EXPECT_EQ(readAudioFileInfo(again, true).frames, info.frames);
    // Defaults are shared by the tests in this program, so the speed must not stay behind for the
    // next one.
    Defaults::shared().remove(QStringLiteral("voiceSpeed"));
}

TEST(AudioRender, NoSpeechMeansNoFileAndNoEngineMeansNoStart)
{
    testing::FakeVoice fake;
    const QString part = fake.folder.path() + QStringLiteral("/a.m4a.part");
    // This call comes before load() on purpose: the error arrives as a result, and the same voice
    // can still be loaded afterwards.
    const auto unloaded = testing::await(fake.voice->makeAudioFile({QStringLiteral("Hello.")}, 6, part));
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error().message, QStringLiteral("The voice is not loaded."));

    ASSERT_TRUE(testing::await(fake.voice->load()));
    // For these texts the engine gives no samples. Pauses alone do not count as speech, so the
    // call fails and no part file may remain.
    fake.engine->setSilent({QStringLiteral("Nothing here."), QStringLiteral("Nor here.")});
    const auto silent = testing::await(
        fake.voice->makeAudioFile({QStringLiteral("Nothing here."), QStringLiteral("Nor here.")}, 6, part));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, QStringLiteral("The article gave no speech."));
    EXPECT_FALSE(QFileInfo::exists(part));
}

} // namespace
} // namespace quillmar
