#include "store/library.h"

#include "listening/state/listen_queue.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "store/article_file.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

// Short waits keep the tests quick; the order of events is what is tested.
constexpr int kDelay = 40;
// The burst test needs calls well inside the wait even on a busy machine.
constexpr int kBurstDelay = 400;

bool settled(const Library& library, int scans)
{
    return QTest::qWaitFor([&] { return library.scansForTesting() >= scans && !library.reloadingForTesting(); }, 10000);
}

// Once this returns true, the library has looked at every change made in
// the folder before the call: the kernel reports changes in order, the
// library hears each batch before this does, and then compares the article
// files it names off the main thread.
bool heardEverything(const LibraryFolder& folder, const Library& library)
{
    bool fenced = false;
    const auto watches = library.findChildren<FolderWatch*>();
    if (watches.size() != 1)
        return false;
    static int fences = 0;
    const QString fence = QStringLiteral("fence-%1.txt").arg(++fences);
    const QMetaObject::Connection connection =
        QObject::connect(watches.first(), &FolderWatch::changed, [&](const QList<FolderChange>& changes) {
            for (const FolderChange& change : changes)
                fenced = fenced || change.name == fence;
        });
    folder.putBytes(fence, "x");
    const bool heard = QTest::qWaitFor([&] { return fenced && !library.folderNewsPendingForTesting(); }, 10000);
    QObject::disconnect(connection);
    return heard;
}

TEST(LibraryReload, ABurstOfCallsLeadsToOneScanAfterTheLastCall)
{
    LibraryFolder folder;
    auto library = folder.open();
    library->setReloadDelayForTesting(kBurstDelay);
    folder.put(plainArticle(QStringLiteral("from-elsewhere"), onMayDay(1)));
    for (int i = 0; i < 10; ++i) {
        library->scheduleReload();
        QTest::qWait(kBurstDelay / 10);
        EXPECT_EQ(library->scansForTesting(), 0) << "call " << i;
    }
    ASSERT_TRUE(settled(*library, 1));
    QTest::qWait(kBurstDelay * 2);
    EXPECT_EQ(library->scansForTesting(), 1);
    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("from-elsewhere")});
}

TEST(LibraryReload, ACallDuringAScanLeadsToExactlyOneMoreScan)
{
    LibraryFolder folder;
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    library->reload();
    ASSERT_TRUE(library->reloadingForTesting());
    library->reload(); // only marks another reload wanted
    library->reload();
    library->scheduleReload();
    EXPECT_EQ(library->scansForTesting(), 1);
    ASSERT_TRUE(settled(*library, 2));
    QTest::qWait(kDelay * 3);
    EXPECT_EQ(library->scansForTesting(), 2);
}

TEST(LibraryReload, AWriteOrDeleteDuringAScanThrowsItsResultAway)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("deleted"), onMayDay(1)));
    folder.put(plainArticle(QStringLiteral("kept"), onMayDay(2), QStringLiteral("Old title")));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    folder.put(plainArticle(QStringLiteral("from-elsewhere"), onMayDay(3)));

    // The scan may or may not have read the files before these changes: its
    // result is stale either way and must never show the older state.
    library->reload();
    library->rename(QStringLiteral("kept"), QStringLiteral("New title"));
    library->deleteArticle(QStringLiteral("deleted"));
    QList<QStringList> published;
    QObject::connect(library.get(), &Library::changed, [&] { published << idsOf(library->articles()); });

    ASSERT_TRUE(settled(*library, 2)) << library->scansForTesting() << " scans, reloading " << library->reloadingForTesting();
    for (const QStringList& ids : published)
        EXPECT_FALSE(ids.contains(QStringLiteral("deleted")));
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"from-elsewhere", "kept"}));
    EXPECT_EQ(library->article(QStringLiteral("kept"))->title, QStringLiteral("New title"));
}

TEST(LibraryReload, AFileRewrittenWithinOneStepOfTheFileClockIsReadAgain)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1), QStringLiteral("Old title")));
    const QDateTime stamp = QFileInfo(folder.file(QStringLiteral("a.md"))).lastModified();
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);

    // Same size, and the same modification date as the cache holds, as a
    // coarse file clock gives when both writes fall into one step.
    library->rename(QStringLiteral("a"), QStringLiteral("New title"));
    QFile file(folder.file(QStringLiteral("a.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    library->reload();
    ASSERT_TRUE(settled(*library, 1));
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, QStringLiteral("New title"));
}

TEST(LibraryReload, AnUnchangedFolderAnnouncesNothingButSideFilesAreRead)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    QSignalSpy changed(library.get(), &Library::changed);
    library->reload();
    ASSERT_TRUE(settled(*library, 1));
    EXPECT_EQ(changed.count(), 0);

    folder.putBytes(QStringLiteral("order.json"), R"(["Example"])");
    Article arrival = plainArticle(QStringLiteral("arrived"), onMayDay(2));
    arrival.arrival = QStringLiteral("safari");
    folder.put(arrival);
    library->reload();
    ASSERT_TRUE(settled(*library, 2));
    EXPECT_EQ(library->publicationOrder(), QStringList{QStringLiteral("Example")});
    EXPECT_EQ(library->article(QStringLiteral("arrived"))->arrival, std::nullopt); // arrivals taken in
}

TEST(LibraryReload, ProgressWaitingForItsWriteSurvivesWhileThePlaceComesFromTheFile)
{
    LibraryFolder folder;
    Article article = plainArticle(QStringLiteral("a"), onMayDay(1));
    article.place = QStringLiteral("1:0");
    folder.put(article);
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    library->setWriteDelayForTesting(60 * 60 * 1000);
    library->setProgress(QStringLiteral("a"), QStringLiteral("9:0.5"), 0.6);
    ASSERT_TRUE(library->writeLaterPendingForTesting());

    library->reload();
    ASSERT_TRUE(settled(*library, 1));
    EXPECT_DOUBLE_EQ(library->article(QStringLiteral("a"))->progress, 0.6);
    EXPECT_EQ(library->article(QStringLiteral("a"))->place, QStringLiteral("1:0"));
}

TEST(LibraryReload, AFolderThatCannotBeListedKeepsTheList)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    const QString away = folder.path() + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(folder.path(), away));

    library->reload();
    ASSERT_TRUE(settled(*library, 1));
    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("a")});
    ASSERT_TRUE(QDir().rename(away, folder.path()));
}

TEST(LibraryReload, TheFolderWatcherNoticesFilesAddedRewrittenInPlaceAndRemoved)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1), QStringLiteral("Old title")));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    library->watchFolder();

    folder.put(plainArticle(QStringLiteral("synced"), onMayDay(2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->article(QStringLiteral("synced")).has_value(); }, 10000));

    // Truncated and written again, as sync tools and editors do: no entry of
    // the folder is added or removed.
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1), QStringLiteral("Title from another computer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->article(QStringLiteral("a"))->title != u"Old title"; }, 10000));
    EXPECT_EQ(library->article(QStringLiteral("a"))->title, QStringLiteral("Title from another computer"));

    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("synced.md"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->article(QStringLiteral("synced")).has_value(); }, 10000));
}

TEST(LibraryReload, OwnWritesAndOtherSideFilesAskForNoReload)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("a"), onMayDay(1)));
    folder.put(plainArticle(QStringLiteral("b"), onMayDay(2)));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    library->setWriteDelayForTesting(60 * 60 * 1000);
    library->watchFolder();
    ASSERT_TRUE(settled(*library, 1));
    const int asked = library->reloadsAskedForTesting();

    // This library's own writes: article changes, delayed progress, a new
    // article and a delete, the publication order and the listen queue.
    library->toggleStar(QStringLiteral("a"));
    library->setProgress(QStringLiteral("b"), QStringLiteral("3:0"), 0.4);
    library->flushWrites();
    library->add(plainArticle(QStringLiteral("new"), onMayDay(4)));
    library->deleteArticle(QStringLiteral("new"));
    library->movePublication(QStringLiteral("example.org"), QStringLiteral("other"), {QStringLiteral("other"), QStringLiteral("example.org")});
    library->queue().save();
    // Side files replaced by another computer are read at the next reload.
    ASSERT_TRUE(writeFileAtomically(folder.file(QStringLiteral("queue.json")), R"(["a"])"));
    ASSERT_TRUE(writeFileAtomically(folder.file(QStringLiteral("order.json")), R"(["other"])"));

    // The kernel reports changes in order, and the library hears each one
    // before this test does: once this file is reported, every change above
    // has been looked at.
    ASSERT_TRUE(heardEverything(folder, *library));
    EXPECT_EQ(library->reloadsAskedForTesting(), asked);
}

TEST(LibraryReload, ManyOwnMovesToTheBinAskForNoReloadButAnOutsideRemovalAmongThemDoes)
{
    LibraryFolder folder;
    QStringList old;
    for (int i = 0; i < 300; ++i) {
        Article article = plainArticle(QStringLiteral("old-%1").arg(i), onMayDay(1, i % 60));
        article.archivedAt = onMayDay(2);
        folder.put(article);
        old << article.id;
    }
    for (int i = 0; i < 5; ++i)
        folder.put(plainArticle(QStringLiteral("kept-%1").arg(i), onMayDay(3, i)));
    auto library = folder.open();
    library->setReloadDelayForTesting(kDelay);
    library->watchFolder();
    ASSERT_TRUE(settled(*library, 1));
    const int asked = library->reloadsAskedForTesting();

    // The files go to the Bin on the writer thread, each move reported.
    library->deleteArticles(old.mid(0, 200));
    library->finishWritesBehind();
    ASSERT_TRUE(heardEverything(folder, *library));
    EXPECT_EQ(library->reloadsAskedForTesting(), asked);
    EXPECT_EQ(library->articles().size(), 105);

    // Another tool removes a file while the library moves others: that one
    // is news, and only a reload brings it in.
    library->deleteArticles(old.mid(200));
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("kept-2.md"))));
    library->finishWritesBehind();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->article(QStringLiteral("kept-2")).has_value(); }, 10000));
    EXPECT_GT(library->reloadsAskedForTesting(), asked);
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"kept-4", "kept-3", "kept-1", "kept-0"}));
}

} // namespace
} // namespace quillmar
