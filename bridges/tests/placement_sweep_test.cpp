/*
 * Checks which leftovers sweepLeftPlacements deletes and which it must leave, by filling a
 * temporary folder with files whose age is set by hand. Name and age both have to fit, and the
 * number returned is checked along with what is still on disk.
 */
#include "bridges/save/article_placement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>

namespace quillmar::bridge {
namespace {

// The time is set after the close, since writing would bring the modification time back to now. A
// failed ASSERT returns from touch alone; the test itself runs on.
void touch(const QString& path, qint64 secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half");
    file.close();
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

TEST(PlacementSweep, RemovesOnlyOldLeftoversOfThePlacementNames)
{
    QTemporaryDir folder;
    const QString base = folder.path() + '/';
    touch(base + ".bridge-aB3xYz.part", 2 * 3600);    // old: goes
    touch(base + ".write-Q1w2E3.part", 2 * 3600);     // the library's own: goes
    touch(base + ".bridge-fresh1.part", 60);          // may still be written
    touch(base + ".bridge-aB3xYz.part.md", 2 * 3600); // an article's name
    touch(base + "2026-03-10-old.md", 2 * 3600);
    touch(base + ".copy-aB3xYz.part", 2 * 3600);      // not ours to judge
    // Eight characters stand where the swept names have six, so age alone does not condemn a file.
    touch(base + ".bridge-toolong7.part", 2 * 3600);
    // A link of the pattern's name that points at a file elsewhere.
    QTemporaryDir elsewhere;
    // The target is two hours old too, so a sweep that judged the link by its target would find it
    // old enough.
    touch(elsewhere.path() + "/target", 2 * 3600);
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/target", base + ".bridge-Link01.part"));

    EXPECT_EQ(sweepLeftPlacements(folder.path()), 2);
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    EXPECT_EQ(left, QStringList({".bridge-Link01.part", ".bridge-aB3xYz.part.md", ".bridge-fresh1.part",
                                 ".bridge-toolong7.part", ".copy-aB3xYz.part", "2026-03-10-old.md"}));
    EXPECT_TRUE(QFile::exists(elsewhere.path() + "/target"));
    EXPECT_EQ(sweepLeftPlacements(folder.path() + "/missing"), 0);
}

} // namespace
} // namespace quillmar::bridge
