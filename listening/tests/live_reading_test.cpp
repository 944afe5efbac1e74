/*
 * Runs a QuillmarVoice against a fake engine and a fake output, and checks what is spoken, in
 * which order, and when the callbacks come. Text is normalized and cut into pieces; the engine
 * makes each piece, and pieces and pauses are queued as separate buffers. Nothing counts as heard
 * until a test calls hearNext or hearAll, so an announcement or an end can be tied to one exact
 * buffer. The work goes on after readAloud returns, which is why tests wait for a state before
 * they check it.
 */
#include "listening/quillmar_voice.h"
#include "listening/speech_pieces.h"
#include "listening/speech_text.h"
#include "listening/tests/support/voice_fixtures.h"
#include "listening/voice_pauses.h"
#include "platform/defaults.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeVoice;
using testing::waitUntil;

const QString kLong = QStringLiteral(
    "The harbour wall was built in the winter of that year, stone by stone, by men who had never seen the sea before "
    "they came.");

TEST(VoicePauses, FollowTheBlockAndTheSpeed)
{
    // At 24000 frames a second, 6000 is 0.25 s within a block, 21600 is 0.9 s after block 0, 9600
    // is 0.4 s after running text and 16800 is 0.7 s after a heading. The speed divides the pause:
    // 16800 at speed 2 gives 8400, and 21600 at 0.1 gives 216000.
    struct Case {
        const char* name;
        int block;
        QString text;
        bool same;
        float speed;
        qint64 frames;
    } cases[] = {
        {"within a block", 2, kLong, true, 1, 6000},
        {"after the title", 0, QStringLiteral("A Title"), false, 1, 21600},
        {"after a long block without a closing mark", 3, kLong + QStringLiteral(" and"), false, 1, 9600},
        {"after a short line with a question", 3, QStringLiteral("Why now?"), false, 1, 9600},
        {"after a short line in closing quotes", 3, QStringLiteral("He said “go.”"), false, 1, 9600},
        {"after a heading", 3, QStringLiteral("The harbour"), false, 1, 16800},
        {"after an empty block", 3, QString(), false, 1, 16800},
        {"twice as fast", 3, QStringLiteral("The harbour"), false, 2, 8400},
        {"half as fast", 0, QStringLiteral("T"), false, 0.5, 43200},
        {"half as fast within a block", 1, kLong, true, 0.5, 12000},
        {"the slowest speed stays within 64 bits", 0, QStringLiteral("T"), false, 0.1f, 216000},
    };
    // Whether a block is a heading is judged from its text alone. A closing mark, even inside
    // quotes, or sheer length makes it running text; a short line without a mark, or an empty one,
    // counts as a heading.
    for (const Case& c : cases)
        EXPECT_EQ(pauseFrames(24000, c.block, isHeadingBlock(c.text), c.same, c.speed), c.frames) << c.name;
}

class LiveReading : public ::testing::Test {
protected:
    // The callbacks add to announced and ends without resetting them, so a test with several
    // readings sees the sum unless it clears them in between.
    void read(QStringList blocks, int from = 0, float speed = 1)
    {
        fake.voice->readAloud(
            std::move(blocks), from, 6, [this](int block) { announced << block; }, [this] { ++ends; }, speed);
    }
    // Until `count` buffers wait in the output.
    bool queued(int count) { return waitUntil([&] { return fake.output.waiting() >= count; }); }

    FakeVoice fake;
    QList<int> announced;
    int ends = 0;
    QStringList failures;

    void SetUp() override
    {
        // The connection has no context object, so it lasts as long as the voice does and covers
        // each reading a test starts on it.
        QObject::connect(fake.voice.get(), &QuillmarVoice::readingFailed,
                         [this](const QString& message) { failures << message; });
    }
};

TEST_F(LiveReading, OneShortSentenceIsAnnouncedWhenQueuedAndEndsWhenHeard)
{
    read({QStringLiteral("Hello there.")});
    ASSERT_TRUE(queued(1));
    EXPECT_EQ(announced, QList<int>{0});
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(fake.output.openedAt, 24000);
    ASSERT_TRUE(waitUntil([&] { return fake.engine->calls().size() == 1; }));
    EXPECT_FLOAT_EQ(fake.engine->calls().first().speed, 0.92f); // the title's pace
    EXPECT_EQ(fake.engine->calls().first().speaker, 6);
    // The end is expected within hearNext itself, as no wait stands between the two.
    fake.output.hearNext();
    EXPECT_EQ(ends, 1);
    // waiting() counts only unheard buffers, while queued also keeps the heard ones. That is why
    // it can still show below that no pause followed the piece.
    EXPECT_EQ(fake.output.waiting(), 0);
    EXPECT_FALSE(fake.voice->isReading());
    EXPECT_EQ(fake.output.queued.size(), 1); // no pause after the last piece
}

TEST_F(LiveReading, StartsAtTheAskedBlockCutInSentences)
{
    QStringList blocks;
    for (int i = 0; i < 10; ++i)
        blocks << QStringLiteral("Block %1 says one thing. Then block %1 says another thing again.").arg(i);
    read(blocks, 3);
    ASSERT_TRUE(queued(1));
    EXPECT_EQ(announced, QList<int>{3});
    // This is a copy, so the checks below look at one state of the list even if more sentences are
    // made meanwhile.
    const auto calls = fake.engine->calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first().text, speechSentences(normalizeForSpeech(blocks[3])).first());
    // The slower 0.92 pace belongs to block 0, not to whichever block a reading starts at.
    EXPECT_FLOAT_EQ(calls.first().speed, 1.0f);
    for (const auto& call : calls)
        EXPECT_FALSE(call.text.contains(QStringLiteral("Block 0")) || call.text.contains(QStringLiteral("Block 2")));
    fake.voice->stopReading();
}

TEST_F(LiveReading, PausesFollowTheTitleAndTheSpeedAndAnnounceTheNextBlock)
{
    for (const float speed : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(speed);
        // Both lists still hold the entries of the previous speed. Without clearing them, q[1] and
        // q[3] would not be the pauses of this reading.
        announced.clear();
        fake.output.queued.clear();
        const QString title = QStringLiteral("The long road home: How one town rebuilt, and what it cost");
        read({title, kLong}, 0, speed);
        const QStringList titlePieces = speechClauses(normalizeForSpeech(title));
        // The buffer positions below hold only if the title is cut in two, at its colon.
        ASSERT_EQ(titlePieces.size(), 2);
        // piece, 0.25 s, piece, 0.9 s, the paragraph's first piece
        ASSERT_TRUE(queued(5));
        const auto& q = fake.output.queued;
        EXPECT_EQ(q[1], qint64(6000 / speed));
        EXPECT_EQ(q[3], qint64(21600 / speed));
        EXPECT_EQ(announced, QList<int>{0});
        // These three are the title's first piece, the short pause and its second piece. Block 1
        // is already queued by then but must not be announced, since announcements after the first
        // follow what is heard.
        fake.output.hearNext();
        fake.output.hearNext();
        fake.output.hearNext();
        EXPECT_EQ(announced, QList<int>{0});
        fake.output.hearNext(); // the pause before the paragraph ends
        EXPECT_EQ(announced, (QList<int>{0, 1}));
        fake.voice->stopReading();
    }
    for (const auto& call : fake.engine->calls()) {
        if (call.text.contains(QStringLiteral("road home"))) {
            // Doubling or halving a float is exact, so 0.92f times 2 or 0.5 equals 1.84f or 0.46f
            // and plain comparison is enough.
            EXPECT_TRUE(call.speed == 0.92f || call.speed == 1.84f || call.speed == 0.46f) << call.speed;
        }
    }
}

TEST_F(LiveReading, StoppedOrReplacedReadingsCallNothingMore)
{
    read({QStringLiteral("First title"), kLong, kLong});
    // The title, its pause and the first piece of block 1. Nothing of it is heard, so only block 0
    // has been announced when the reading stops.
    ASSERT_TRUE(queued(3));
    fake.voice->stopReading();
    EXPECT_EQ(fake.output.waiting(), 0); // dropped at once
    // A piece already with the engine may still be made, but nothing more
    // is queued.
    const qsizetype before = fake.output.queued.size();
    // A condition that never holds makes waitUntil use its whole 100 ms, which gives late work the
    // time to show itself.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(fake.output.queued.size(), before);
    EXPECT_EQ(fake.output.waiting(), 0);
    EXPECT_EQ(announced, QList<int>{0});
    EXPECT_EQ(ends, 0);

    announced.clear();
    read({QStringLiteral("Old one"), kLong});
    ASSERT_TRUE(queued(1));
    // No stop comes first: a new readAloud must replace the old reading by itself. Both start at
    // block 0, so the second 0 in announced marks the new one.
    read({QStringLiteral("New one.")});
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 2; }));
    fake.output.hearAll();
    EXPECT_EQ(ends, 1); // the new reading's end only
    EXPECT_EQ(announced, (QList<int>{0, 0}));
}

TEST_F(LiveReading, GenerationStaysABoundedDistanceAheadOfWhatIsHeard)
{
    // Some four hours of speech at 100 frames a character; nothing is heard
    // until the test says so.
    QStringList blocks{QStringLiteral("A long book")};
    for (int i = 0; i < 2000; ++i)
        blocks << kLong;
    read(blocks);
    // 20 seconds of sound. kLong has 122 characters, so piece is 12200 + 24000 = 36200 frames, and
    // the queue may reach 480000 but must stay below 516200.
    const qint64 bound = 20 * 24000;
    const qint64 piece = kLong.size() * 100 + 24000; // a piece and the longest pause
    ASSERT_TRUE(waitUntil([&] { return fake.output.queuedFrames() >= bound; }));
    waitUntil([] { return false; }, 300);
    EXPECT_LT(fake.output.queuedFrames(), bound + piece);
    const qsizetype made = fake.engine->calls().size();
    EXPECT_LT(made, 60);

    // As buffers are heard, the pieces after them are made; the distance
    // ahead stays the same.
    for (int i = 0; i < 20; ++i)
        fake.output.hearNext();
    ASSERT_TRUE(waitUntil([&] { return fake.engine->calls().size() > made; }));
    waitUntil([] { return false; }, 200);
    EXPECT_LT(fake.output.queuedFrames(), bound + piece);
    // The lower bound shows that the heard frames were made up again: at least 480000 - 36200 =
    // 443800 must be waiting.
    EXPECT_GE(fake.output.queuedFrames(), bound - piece);

    // A stop drops everything queued, and no piece is made after it.
    fake.voice->stopReading();
    EXPECT_EQ(fake.output.waiting(), 0);
    waitUntil([] { return false; }, 100);
    // Counted only after a first wait, because a piece already with the engine at the stop may
    // still finish. From here on the count must stand still.
    const qsizetype afterStop = fake.engine->calls().size();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(fake.engine->calls().size(), afterStop);
    EXPECT_EQ(fake.output.waiting(), 0);
    EXPECT_EQ(ends, 0);
}

TEST_F(LiveReading, BlocksWithoutSpeechArePassedOver)
{
    // A start block with nothing to say moves on to the next that has.
    read({QStringLiteral("Title."), QStringLiteral("🙂"), QStringLiteral("Something to say.")}, 1);
    ASSERT_TRUE(queued(1));
    EXPECT_EQ(announced, QList<int>{2});
    fake.output.hearAll();
    EXPECT_EQ(ends, 1);

    // None has: the reading ends at once.
    read({QStringLiteral("Title."), QStringLiteral("🙂")}, 1);
    // ends still holds 1 from the reading above, and announced still holds its block 2.
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }));
    EXPECT_EQ(announced, QList<int>{2});
}

TEST_F(LiveReading, ASilentLastPieceEndsOnceTheQueueIsHeard)
{
    fake.engine->setSilent({QStringLiteral("Nothing comes of this.")});
    read({QStringLiteral("Title"), QStringLiteral("Nothing comes of this.")});
    // Both pieces are made and the second gave no sound, so it has no buffer whose hearing could
    // end the reading. The end has to wait for the last buffer that is queued, here the pause
    // after the title.
    ASSERT_TRUE(waitUntil([&] { return fake.engine->calls().size() == 2; }));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(ends, 0);
    fake.output.hearNext(); // the title
    EXPECT_EQ(ends, 0);
    fake.output.hearNext(); // the pause after it
    EXPECT_EQ(ends, 1);
}

TEST_F(LiveReading, FailuresAreReportedApartFromEnds)
{
    fake.output.opens = false;
    read({QStringLiteral("Hello.")});
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(ends, 0);
    // A block is announced once its sound is queued, and an output that does not open takes none.
    EXPECT_TRUE(announced.isEmpty());

    FakeVoice missing(false);
    QStringList missingFailures;
    int missingEnds = 0;
    QObject::connect(missing.voice.get(), &QuillmarVoice::readingFailed,
                     [&](const QString& message) { missingFailures << message; });
    // The block callback is left empty. This reading fails at loading, before there is a block to
    // announce.
    missing.voice->readAloud({QStringLiteral("Hello.")}, 0, 6, {}, [&] { ++missingEnds; }, 1);
    ASSERT_TRUE(waitUntil([&] { return !missingFailures.isEmpty(); }));
    EXPECT_EQ(missingFailures, QStringList{QStringLiteral("The voice could not be loaded.")});
    EXPECT_EQ(missingEnds, 0);
}

TEST_F(LiveReading, AStopWhileTheModelLoadsKeepsTheReadingFromStarting)
{
    read({QStringLiteral("Hello.")});
    // Called with no wait after read, so the model is still loading. The test then lets the
    // loading finish and waits on, to see that the reading does not start after all.
    fake.voice->stopReading();
    ASSERT_TRUE(waitUntil([&] { return fake.voice->loaded(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(fake.output.waiting(), 0);
    EXPECT_TRUE(fake.engine->calls().isEmpty());
}

TEST_F(LiveReading, VolumePauseAndSpeedBounds)
{
    Defaults::shared().setValue(QStringLiteral("speechVolume"), 0.3);
    read({QStringLiteral("Title"), kLong}, 0, 0);
    ASSERT_TRUE(queued(2));
    EXPECT_FLOAT_EQ(fake.output.volume, 0.3f);
    EXPECT_EQ(fake.output.queued[1], qint64(21600) * 10); // held to 0.1
    fake.voice->pauseReading();
    EXPECT_TRUE(fake.output.isPaused());
    fake.voice->resumeReading();
    EXPECT_FALSE(fake.output.isPaused());
    fake.voice->stopReading();
    // Defaults are shared by the whole process, so the value would otherwise carry over into later
    // readings and tests.
    Defaults::shared().remove(QStringLiteral("speechVolume"));
    // A marker no reading would set: finding it unchanged shows that the volume is left alone when
    // none is stored.
    fake.output.volume = -1;
    // 50 is held to 10, and the title's pace then makes it 9.2.
    read({QStringLiteral("Hello.")}, 0, 50);
    ASSERT_TRUE(queued(1));
    EXPECT_FLOAT_EQ(fake.output.volume, -1);
    EXPECT_FLOAT_EQ(fake.engine->calls().last().speed, 10 * 0.92f);
    fake.voice->stopReading();
}

} // namespace
} // namespace quillmar
