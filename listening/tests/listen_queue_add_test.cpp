/*
 * Checks that adding to the listen queue keeps ids unique, writes the file at once and asks for
 * audio only where it is lacking.
 */
#include "listening/state/listen_queue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(ListenQueueAdd, AppendsOnceSavesAndAsksForMissingAudio)
{
    QTemporaryDir dir;
    ListenQueue queue([p = dir.path()] { return p; });
    QStringList asked;
    const auto makeAudio = [&](const QString& id) { asked.append(id); };
    const QSet<QString> withAudio{QStringLiteral("heard")};

    // Each call passes the set of ids that already have audio, and makeAudio is called back with
    // the id when it is not among them.
    queue.add(QStringLiteral("new"), withAudio, makeAudio);
    queue.add(QStringLiteral("heard"), withAudio, makeAudio);
    queue.add(QStringLiteral("new"), withAudio, makeAudio); // already queued: nothing

    EXPECT_EQ(queue.ids(), (QStringList{"new", "heard"}));
    EXPECT_EQ(asked, QStringList{"new"}) << "only the article without audio is made";
    QFile file(dir.filePath(QStringLiteral("queue.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), R"(["new","heard"])");
}

} // namespace
} // namespace quillmar
