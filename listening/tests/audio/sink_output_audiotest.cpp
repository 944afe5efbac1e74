// Runs against a sound server with a null sink (tools/run-tests.sh starts one).
#include "listening/sink_output.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(SinkOutput, BuffersCompleteInOrderOnceHeardAndStopDropsTheRest)
{
    SinkAudioOutput output;
    ASSERT_TRUE(output.open(22050)) << "no sound server";
    QStringList done;
    // Each callback logs its buffer's name with the outcome, so `done` shows both order and fate.
    // `name` is captured by copy because the parameter is gone by the time the callback runs.
    const auto note = [&](const QString& name) {
        return [&done, name](AudioOutput::Outcome outcome) {
            done << name + (outcome == AudioOutput::Outcome::heard ? " heard" : " dropped");
        };
    };
    output.enqueue(QVector<float>(2205, 0.1f), note("a"));
    output.enqueue({}, note("marker"));
    output.enqueue(QVector<float>(2205, 0.1f), note("b"));
    // Two buffers of 2205 frames make 4410; the empty marker adds none, yet must still complete in
    // its turn.
    EXPECT_EQ(output.queuedFrames(), 4410);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 3; }, 10000));
    EXPECT_EQ(done, (QStringList{"a heard", "marker heard", "b heard"}));
    EXPECT_EQ(output.queuedFrames(), 0);

    // After running dry the output starts again with the next buffer.
    output.enqueue(QVector<float>(22050 * 5, 0.1f), note("long"));
    output.enqueue(QVector<float>(10, 0.1f), note("tail"));
    output.pause();
    EXPECT_TRUE(output.isPaused());
    output.stop();
    // Checked without waiting, so both drops must be reported before stop() returns. Five seconds
    // of sound keep "long" from finishing first.
    EXPECT_EQ(done.mid(3), (QStringList{"long dropped", "tail dropped"}));
    output.resume();
    output.enqueue(QVector<float>(2205, 0.1f), note("again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 6; }, 10000));
    EXPECT_EQ(done.last(), "again heard");
}

} // namespace
} // namespace quillmar
