/*
 * Checks library operations that change many articles at once, where the list in memory changes
 * immediately and the files follow in the background. Tests fill a LibraryFolder, open it, set a
 * FakeClock and run the operation, then compare the list, the changed signal and the files. Files
 * are compared only after finishWritesBehind or applicationWillTerminate, which wait for the
 * background work. Where a test needs that work to be still unfinished, HeldFile keeps a lock on
 * one article file until it is released.
 */
#include "store/library.h"

#include "listening/state/listen_queue.h"
#include "platform/clock.h"
#include "platform/testing/ci.h"
#include "store/tests/support/library_fixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::onMayDay;
using testing::plainArticle;

constexpr qint64 kOneDay = 86400;

// Sixty days after 12 May is 11 July. That is 71 days after the arrivals' date and 69 days after
// the others were archived, so both groups are past the limits of 14 and 30 used below.
QDateTime archivingMoment()
{
    return onMayDay(12).addSecs(60 * kOneDay);
}

// Twenty old follow arrivals nobody opened, twenty articles archived long ago.
void putOldArticles(const LibraryFolder& folder)
{
    // The two groups are the same size, so an operation that returns 20 has taken one of them and
    // left the other alone.
    for (int i = 0; i < 20; ++i) {
        Article arrival = plainArticle(QStringLiteral("arrival-%1").arg(i), onMayDay(1));
        arrival.via = QStringLiteral("follow");
        folder.put(arrival);
        Article archived = plainArticle(QStringLiteral("archived-%1").arg(i), onMayDay(2));
        archived.archivedAt = onMayDay(3);
        folder.put(archived);
    }
}

TEST(LibraryBulk, AnOperationOverManyArticlesIsAnnouncedOnce)
{
    // run returns how many articles it changed, which lets operations of different kinds share the
    // same checks; name labels a failure.
    struct Case {
        const char* name;
        std::function<int(Library&)> run;
    };
    const std::vector<Case> cases = {
        {"archiving follow arrivals", [](Library& l) { return l.archiveOldFollowArrivals(14); }},
        {"archived articles to the Bin", [](Library& l) { return l.purgeOldArchived(30); }},
        {"deletes in one batch", [](Library& l) {
             // The batch lasts until the lambda returns, and its end is what lets the single
             // announcement out. Without it each of the twenty deletes would be announced
             // separately.
             const Library::Batch batch(l);
             for (int i = 0; i < 20; ++i)
                 l.deleteArticle(QStringLiteral("arrival-%1").arg(i));
             return 20;
         }},
    };
    for (const Case& c : cases) {
        // Every case needs its own folder, since the operation before it has already changed the
        // articles.
        LibraryFolder folder;
        putOldArticles(folder);
        auto library = folder.open();
        FakeClock clock(archivingMoment());
        QSignalSpy changed(library.get(), &Library::changed);
        EXPECT_EQ(c.run(*library), 20) << c.name;
        // Checked before any waiting: the announcement has to be made by the time the operation
        // returns.
        EXPECT_EQ(changed.count(), 1) << c.name;
        library->finishWritesBehind();
        EXPECT_EQ(changed.count(), 1) << c.name << ": the files landing change nothing shown";
    }
}

TEST(LibraryBulk, AChangeMadeWhileItsArticleIsStillBeingWrittenLandsAfterIt)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    // At once, before the background writes are taken in.
    library->toggleStar(QStringLiteral("arrival-19"));
    // This article also has an archiving write under way. If that write landed after the delete,
    // the file would exist again.
    library->deleteArticle(QStringLiteral("arrival-18"));
    library->finishWritesBehind();

    const std::optional<Article> starred = fileArticle(folder, QStringLiteral("arrival-19"));
    // The optional must hold a value before the lines below look into it.
    ASSERT_TRUE(starred);
    EXPECT_TRUE(starred->starred);
    // The star must not cost the archiving date: the later write has to contain both changes.
    EXPECT_EQ(starred->archivedAt, archivingMoment());
    EXPECT_FALSE(folder.has(QStringLiteral("arrival-18.md"))) << "a late write brought a deleted article back";
    // An article with no second change shows that the ordinary background write landed as well.
    EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-0"))->archivedAt, archivingMoment());
}

TEST(LibraryBulk, QuittingWaitsForTheFilesOfAChangeOfManyArticles)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    // Nothing else here waits for the files, so they can only be complete below if this call
    // blocks until they are written.
    library->applicationWillTerminate();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-%1").arg(i))->archivedAt, archivingMoment()) << i;
}

TEST(LibraryBulk, AFileChangedElsewhereMeanwhileGetsTheChangeMadeToIt)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    // Another computer renamed one arrival after this library read it.
    Article renamed = plainArticle(QStringLiteral("arrival-3"), onMayDay(1), QStringLiteral("A new title elsewhere"));
    renamed.via = QStringLiteral("follow");
    // Written after open(), so the library still has the old title in memory when it archives the
    // article.
    folder.put(renamed);
    FakeClock clock(archivingMoment());
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);
    library->finishWritesBehind();

    const std::optional<Article> file = fileArticle(folder, QStringLiteral("arrival-3"));
    ASSERT_TRUE(file);
    // Both checks matter together: writing the copy in memory over the file would lose the new
    // title, and keeping the file as it was would lose the archiving date.
    EXPECT_EQ(file->title, QStringLiteral("A new title elsewhere"));
    EXPECT_EQ(file->archivedAt, archivingMoment());
}

// Another copy of the program holding an article file while it writes it.
class HeldFile {
public:
    // flock works on a descriptor opened only for reading, and LOCK_EX waits until any other
    // holder is done. The lock is advisory: it holds up only writers that take flock on the file
    // themselves. O_CLOEXEC keeps a started program from inheriting the descriptor and, with it,
    // the lock.
    explicit HeldFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        // If the lock is refused, the descriptor is closed and set to -1, so held() reports both
        // kinds of failure and a test can stop early.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0)
            release();
    }
    ~HeldFile() { release(); }
    // A copy would close the same descriptor number a second time, by when it may belong to
    // another file.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return m_fd >= 0; }
    // Closing the only descriptor of the open file also drops its lock. Setting -1 makes a second
    // call do nothing, which the destructor relies on after a test has released the file itself.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

TEST(LibraryBulk, ArchivedArticlesLeaveTheListAtOnceAndTheirFilesGoToTheBinBehindInOrder)
{
    LibraryFolder folder;
    putOldArticles(folder);
    // What belongs to the old articles, and the files of neighbours whose
    // ids begin with theirs.
    folder.putBytes(QStringLiteral("Originals/archived-0-i1.jpg"), "jpeg");
    folder.putBytes(QStringLiteral("Audio/archived-0.m4a"), "aac");
    // The 21st archived article, and the only one here with an original, so its PDF and page
    // picture have to go along with it.
    Article pdf = plainArticle(QStringLiteral("archived-pdf"), onMayDay(2));
    pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/archived-pdf.pdf"));
    pdf.archivedAt = onMayDay(3);
    folder.put(pdf);
    folder.putBytes(QStringLiteral("Originals/archived-pdf.pdf"), "pdf");
    folder.putBytes(QStringLiteral("Originals/archived-pdf-p1.jpg"), "jpeg");
    // Not archived, so it must stay, although its id begins with that of archived-1, which goes.
    Article neighbour = plainArticle(QStringLiteral("archived-1-paris"), onMayDay(2));
    folder.put(neighbour);
    // Names that come close to what is removed: the neighbour's picture, an import-style picture
    // beside a web article, a file that is not one of the PDF's pictures, and the audio of an
    // article that stays.
    const QStringList theirs = {"Originals/archived-1-paris-i1.jpg", "Originals/archived-1-p1.jpg",
                                "Originals/archived-pdf-n2.md", "Audio/arrival-0.m4a"};
    for (const QString& name : theirs)
        folder.putBytes(name, "theirs");
    folder.putBytes(QStringLiteral("queue.json"), R"(["archived-2","arrival-0"])");
    auto library = folder.open();
    FakeClock clock(archivingMoment());

    // Another writer holds one of the files: the moves wait for it, the list does not.
    HeldFile held(folder.file(QStringLiteral("archived-7.md")));
    ASSERT_TRUE(held.held());
    const qint64 writes = library->writes();
    QSignalSpy changed(library.get(), &Library::changed);
    // The lock on archived-7.md is still held, so returning here at all shows that the call does
    // not wait for the moves. The 21 are the twenty numbered articles and the PDF.
    EXPECT_EQ(library->purgeOldArchived(30), 21);
    EXPECT_EQ(changed.count(), 1);
    for (const Article& article : library->articles())
        EXPECT_TRUE(article.id.startsWith(QLatin1String("arrival-")) || article.id == neighbour.id) << article.id.toStdString();
    // Twenty arrivals and the neighbour; that this equals the number removed is chance.
    EXPECT_EQ(library->articles().size(), 21);
    EXPECT_FALSE(library->audio().contains(QStringLiteral("archived-0")));
    EXPECT_EQ(library->queue().ids(), QStringList{QStringLiteral("arrival-0")});
    // The counter goes up at once, before the files have moved, which marks a scan begun earlier
    // as out of date.
    EXPECT_GT(library->writes(), writes);
    EXPECT_TRUE(folder.has(QStringLiteral("archived-7.md"))) << "moved on the main thread";

    // A reload meanwhile brings none of them back: its scan, once applied,
    // counts as stale and asks for another.
    library->setReloadDelayForTesting(0);
    const int scans = library->scansForTesting();
    library->reload();
    // Two more scans are needed: the one asked for by reload() and the one that follows because
    // the first was stale. The macro runs the event loop while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(library->scansForTesting() >= scans + 2, testing::testDeadlineMs(30000));
    EXPECT_EQ(library->articles().size(), 21);

    // The release has to come before the quit. The quit waits for the moves and the moves wait for
    // this lock, so the other order would never end.
    held.release();
    library->applicationWillTerminate(); // a quit waits for the moves
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(folder.has(QStringLiteral("archived-%1.md").arg(i))) << i;
    for (const char* name : {"archived-pdf.md", "Originals/archived-pdf.pdf", "Originals/archived-pdf-p1.jpg",
                             "Originals/archived-0-i1.jpg", "Audio/archived-0.m4a"})
        EXPECT_FALSE(folder.has(QLatin1String(name))) << name;
    for (const QString& name : theirs)
        EXPECT_TRUE(folder.has(name)) << name.toStdString();
    EXPECT_TRUE(folder.has(QStringLiteral("archived-1-paris.md")));
    // Reads the folder afresh, so the count now comes from the files and not from the list that
    // was kept in memory.
    library->loadNow();
    EXPECT_EQ(library->articles().size(), 21);
}

TEST(LibraryBulk, AChangeOfAnArticleStillBeingWrittenNeverWaitsForItsWrite)
{
    LibraryFolder folder;
    putOldArticles(folder);
    auto library = folder.open();
    FakeClock clock(archivingMoment());

    // Another writer holds one of the files, so the run stops there until
    // the changes below are made (or, if one waits for the run, until a
    // minute passes and the test says so).
    HeldFile held(folder.file(QStringLiteral("arrival-7.md")));
    ASSERT_TRUE(held.held());
    // The mutex guards madeAll, which the main thread sets and the releaser waits for.
    std::mutex mutex;
    std::condition_variable wake;
    bool madeAll = false;
    bool waitedFor = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        // wait_for returns the value of the condition: true once madeAll is set, even if that was
        // before the wait began, and false when 60 seconds pass without it. The negation makes
        // waitedFor true only in the second case.
        waitedFor = !wake.wait_for(lock, std::chrono::seconds(60), [&] { return madeAll; });
        // Released in either case, so a change that does wait on the main thread ends in a failed
        // check and not in a test that hangs.
        held.release();
    });
    ASSERT_EQ(library->archiveOldFollowArrivals(14), 20);

    // Each kind of change that met a run still writing its article.
    library->toggleStar(QStringLiteral("arrival-19"));
    // This is the very article whose file is locked, so a rename that wrote at once would stop
    // here.
    library->rename(QStringLiteral("arrival-7"), QStringLiteral("Renamed while held"));
    library->setProgress(QStringLiteral("arrival-3"), QStringLiteral("4:0.5"), 0.5);
    // Flushing must not wait for the held file either.
    library->flushWrites();
    library->deleteArticle(QStringLiteral("arrival-18"));
    // A second change to the held article, which has to land after the rename and keep it.
    library->toggleStar(QStringLiteral("arrival-7"));
    {
        const std::lock_guard lock(mutex);
        madeAll = true;
    }
    wake.notify_all();
    // Joining first makes it sound to read waitedFor without the mutex, as the thread that writes
    // it has ended.
    releaser.join();
    EXPECT_FALSE(waitedFor) << "a change waited on the main thread for the write before it";
    EXPECT_TRUE(library->article(QStringLiteral("arrival-7"))->starred) << "the list shows each change at once";
    EXPECT_FALSE(library->article(QStringLiteral("arrival-18")));

    library->applicationWillTerminate(); // a quit waits for them all
    const std::optional<Article> seventh = fileArticle(folder, QStringLiteral("arrival-7"));
    ASSERT_TRUE(seventh);
    // The file has to show all three changes made while it was locked: the archiving, the rename
    // and the star.
    EXPECT_EQ(seventh->title, QStringLiteral("Renamed while held"));
    EXPECT_TRUE(seventh->starred);
    EXPECT_EQ(seventh->archivedAt, archivingMoment());
    EXPECT_TRUE(fileArticle(folder, QStringLiteral("arrival-19"))->starred);
    EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-19"))->archivedAt, archivingMoment());
    EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-3"))->progress, 0.5);
    EXPECT_EQ(fileArticle(folder, QStringLiteral("arrival-3"))->archivedAt, archivingMoment());
    EXPECT_FALSE(folder.has(QStringLiteral("arrival-18.md"))) << "a late write brought a deleted article back";

    // Landed in order, the later writes were no one else's change: the next
    // start reads every file as this library wrote it.
    auto again = folder.open();
    EXPECT_TRUE(again->article(QStringLiteral("arrival-7"))->starred);
    // Both should have 39 articles: the forty put in the folder less the deleted arrival-18.
    EXPECT_EQ(again->articles().size(), library->articles().size());
}

} // namespace
} // namespace quillmar
