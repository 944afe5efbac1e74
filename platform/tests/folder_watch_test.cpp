/*
 * Checks a folder watch against real changes on disk. The first test makes changes of several
 * kinds, gathers the reported names through the changed signal while an event loop runs, and
 * compares them once a closing marker has come. The second offers paths that are no folder and
 * expects a refusal at once.
 */
#include "platform/files.h"
#include "platform/folder_watch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Returns void because ASSERT_TRUE leaves with a plain return; a failed open ends this helper, not
// the test that called it.
void writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(FolderWatch, ReportsEveryKindOfChangeDirectlyInTheFolder)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere; // same file system: moves are renames
    writeInPlace(dir.filePath(QStringLiteral("edited.md")), "old");
    writeInPlace(dir.filePath(QStringLiteral("deleted.md")), "x");
    writeInPlace(dir.filePath(QStringLiteral("leaving.md")), "x");
    writeInPlace(elsewhere.filePath(QStringLiteral("arriving.md")), "x");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("existing"))));

    // The files above exist before the watch starts, so edited.md should turn up only through its
    // rewrite.
    FolderWatch watch;
    ASSERT_TRUE(watch.watch(dir.path()));
    QStringList names;
    QObject::connect(&watch, &FolderWatch::changed, [&](const QList<FolderChange>& changes) {
        EXPECT_FALSE(changes.isEmpty());
        for (const FolderChange& change : changes) {
            EXPECT_EQ(change.folder, dir.path());
            names << change.name;
        }
    });

    // Truncated and rewritten in place: no entry is added or removed.
    writeInPlace(dir.filePath(QStringLiteral("edited.md")), "new text");
    ASSERT_TRUE(writeFileAtomically(dir.filePath(QStringLiteral("replaced.md")), "whole"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("deleted.md"))));
    // A move out is looked for under the old name, leaving.md, and a move in under the new one,
    // arrived.md.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("leaving.md")), elsewhere.filePath(QStringLiteral("left.md"))));
    ASSERT_TRUE(QFile::rename(elsewhere.filePath(QStringLiteral("arriving.md")), dir.filePath(QStringLiteral("arrived.md"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("made"))));
    // Inside a sub-folder: not this folder's change.
    writeInPlace(dir.filePath(QStringLiteral("existing/inner.md")), "x");
    // The kernel reports in order, so this last one closes the list.
    writeInPlace(dir.filePath(QStringLiteral("last.md")), "x");

    ASSERT_TRUE(QTest::qWaitFor([&] { return names.contains(QStringLiteral("last.md")); }, 10000)) << names.join(u' ').toStdString();
    // Only membership is tested, so repeated names and others in between pass.
    for (const char* expected : {"edited.md", "replaced.md", "deleted.md", "leaving.md", "arrived.md", "made"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected << " in " << names.join(u' ').toStdString();
    EXPECT_EQ(names.last(), QStringLiteral("last.md")) << "in the kernel's order";
    EXPECT_FALSE(names.contains(QStringLiteral("inner.md")));
    // Made before the watch, this name could come only from the write inside it.
    EXPECT_FALSE(names.contains(QStringLiteral("existing")));
}

TEST(FolderWatch, AFolderThatCannotBeWatchedIsRefused)
{
    QTemporaryDir dir;
    writeInPlace(dir.filePath(QStringLiteral("file")), "x");
    FolderWatch watch;
    EXPECT_FALSE(watch.watch(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(watch.watch(dir.filePath(QStringLiteral("file"))));
}
