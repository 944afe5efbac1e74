/*
 * Checks where a library keeps its articles and what makes it change folder: the choice of folder
 * at the start, the reading in of outside changes, and the move into a synced cloud folder.
 * Environment variables, stored settings and folders on disk steer the code under test, so they
 * must be in place before the Library is built or the call that reads them is made. The tests of
 * the move share a fixture that starts from an empty default folder, because a library that was
 * given its folder stays put. The last test compares the lookup by address with a plain scan after
 * each kind of change.
 */
#include "store/library.h"

#include "platform/defaults.h"
#include "platform/folder_watch.h"
#include "platform/folders.h"
#include "platform/testing/ci.h"
#include "platform/testing/held_workers.h"
#include "store/article_file.h"
#include "store/library_folder.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

// Points the synced folder that stands in for the cloud at a temporary
// folder for one test, and takes it away again.
class CloudContainer {
public:
    // m_dir is built before this body runs and deleted only after the destructor's body, so the
    // variable is unset while the folder still exists.
    CloudContainer() { qputenv("QUILLMAR_CLOUD_CONTAINER", m_dir.path().toUtf8()); }
    ~CloudContainer() { qunsetenv("QUILLMAR_CLOUD_CONTAINER"); }
    // Gives only the path and creates nothing. Tests that want files there make the folder
    // themselves, and one relies on it being absent after a move that was refused.
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }

private:
    QTemporaryDir m_dir;
};

// Blocks until the coroutine is done while events keep running, so a test can check the outcome on
// its next line. The task is taken by value because waiting consumes it.
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// The older article is put first, so the expected order can only come from sorting by date and not
// from the order of writing. The inner block ends the library's life before the last check.
TEST(LibraryCreation, LoadsTheFolderSortedAndBecomesShared)
{
    LibraryFolder folder;
    folder.put(plainArticle(QStringLiteral("older"), onMayDay(1)));
    folder.put(plainArticle(QStringLiteral("newer"), onMayDay(2)));
    {
        auto library = folder.open();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(idsOf(library->articles()), (QStringList{"newer", "older"}));
        EXPECT_TRUE(library->pinned());
        EXPECT_FALSE(library->inCloud());
        EXPECT_EQ(Library::shared(), library.get());
    }
    EXPECT_EQ(Library::shared(), nullptr); // weak: it never keeps the library alive
}

// The cloud is available here, so the library staying where it is can only be due to the pin that
// the setting brings.
TEST(LibraryFolderChoice, PinnedFolderFromTheSettingWithTildeNeverMoves)
{
    LibraryFolder folder;
    CloudContainer cloud;
    // Must be stored before the Library is built, since the folder is already settled when the
    // constructor returns.
    Defaults::shared().setValue(QStringLiteral("libraryPath"), QStringLiteral("~/Notes/Reading"));
    Library library;
    const QString expected = QDir::homePath() + QStringLiteral("/Notes/Reading");
    EXPECT_EQ(library.folder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_TRUE(library.pinned());
    run(library.moveToCloudIfPossible());
    EXPECT_FALSE(library.inCloud());
    EXPECT_EQ(library.folder(), expected);
    // The checks above are EXPECTs, which carry on after a failure, so the setting is removed even
    // when one of them fails.
    Defaults::shared().remove(QStringLiteral("libraryPath"));
}

// Runs the choice twice: first with only the earlier folder on disk, then with both. The first run
// leaves the current folder behind, which is what sets up the second case.
TEST(LibraryFolderChoice, TakesOverTheEarlierFolderOnlyWhenTheNewOneIsMissing)
{
    LibraryFolder settingsReset;
    const QString current = folders::defaultLibraryFolder();
    const QString earlier = folders::earlierLibraryFolder();
    QDir(current).removeRecursively();
    QDir(earlier).removeRecursively();

    QDir().mkpath(earlier);
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(earlier + QStringLiteral("/kept.md")).open(QIODevice::WriteOnly);
    LibraryFolderChoice choice = chooseLibraryFolder(std::nullopt);
    EXPECT_EQ(choice.folder, current);
    EXPECT_FALSE(choice.pinned);
    EXPECT_TRUE(QFileInfo::exists(current + QStringLiteral("/kept.md")));
    // The earlier folder has to be gone, not just copied; otherwise two libraries would be left
    // side by side.
    EXPECT_FALSE(QFileInfo::exists(earlier));

    // Both there: neither is touched.
    QDir().mkpath(earlier);
    // A differently named file shows whether the two folders were merged, which kept.md, already
    // moved, could not.
    QFile(earlier + QStringLiteral("/other.md")).open(QIODevice::WriteOnly);
    chooseLibraryFolder(std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(earlier + QStringLiteral("/other.md")));
    EXPECT_FALSE(QFileInfo::exists(current + QStringLiteral("/other.md")));
    // These are the fixed default paths that other tests use too, so nothing may be left in them.
    QDir(current).removeRecursively();
    QDir(earlier).removeRecursively();
}

// A folder that can't be read must be told apart from one that is empty: the first leaves the list
// alone and announces nothing.
TEST(LibraryLoad, AFolderThatCannotBeListedKeepsTheListShown)
{
    QTemporaryDir parent;
    const QString path = parent.filePath(QStringLiteral("Library"));
    QDir().mkpath(path);
    testing::writeBytes(path + QStringLiteral("/a.md"),
                        testing::articleFileText({QStringLiteral("url: \"https://example.org/a\""),
                                                  QStringLiteral("saved: \"2025-05-01T01:00:00Z\"")})
                            .toUtf8());
    Library library(path);
    ASSERT_EQ(idsOf(library.articles()), QStringList{"a"});

    // The folder goes away under the library (an unmounted drive, a sync
    // client mid-rename): the list must not become an empty library.
    ASSERT_TRUE(QDir().rename(path, parent.filePath(QStringLiteral("Elsewhere"))));
    // Made after the first load, so it counts only what loadNow announces.
    QSignalSpy changed(&library, &Library::changed);
    // Loads before it returns, so the list can be checked at once, without running the event loop.
    library.loadNow();
    EXPECT_EQ(idsOf(library.articles()), QStringList{"a"});
    EXPECT_EQ(changed.count(), 0);
}

// A file another program writes into the folder is read in by a scan on
// the program's own workers, never the toolkit's shared pool (which the main
// thread waits for while it paints): with every worker of that pool taken,
// the article still arrives.
TEST(LibraryLoad, AnOutsideChangeIsReadInWithoutTheToolkitsPool)
{
    QTemporaryDir dir;
    const QString line = QStringLiteral("url: \"https://example.org/%1\"");
    testing::writeBytes(dir.filePath(QStringLiteral("a.md")),
                        testing::articleFileText({line.arg(u'a'), QStringLiteral("saved: \"2025-05-01T01:00:00Z\"")})
                            .toUtf8());
    Library library(dir.path());
    // Takes away the wait between asking for a reload and the scan, so the test's time goes into
    // the scan alone.
    library.setReloadDelayForTesting(0);
    ASSERT_EQ(idsOf(library.articles()), QStringList{"a"});
    // Held only after the first load, and declared after the library, so the workers are let go
    // before the library is destroyed.
    quillmar::testing::HeldWorkers toolkit(QThreadPool::globalInstance());
    testing::writeBytes(dir.filePath(QStringLiteral("b.md")),
                        testing::articleFileText({line.arg(u'b'), QStringLiteral("saved: \"2025-05-02T01:00:00Z\"")})
                            .toUtf8());
    library.reload();
    QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(20000));
    // The scan's result reaches the list through this thread's event loop, so the loop has to be
    // run by hand. Should the article not arrive, the deadline ends the wait and the check below
    // fails instead of the test hanging.
    while (library.articles().size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // b was saved on 2 May and a on 1 May, so the newcomer sorts first.
    EXPECT_EQ(idsOf(library.articles()), (QStringList{"b", "a"}));
}

// The variable is set, changed and unset within one process, so the answer has to be worked out at
// each call; one remembered from the first call would fail here. A path that doesn't exist counts
// as no cloud.
TEST(LibraryCloud, AvailableOnlyWithAUsableSyncedFolder)
{
    qunsetenv("QUILLMAR_CLOUD_CONTAINER");
    EXPECT_FALSE(iCloudAvailable());
    qputenv("QUILLMAR_CLOUD_CONTAINER", "/nonexistent/quillmar-cloud");
    EXPECT_FALSE(iCloudAvailable());
    {
        CloudContainer cloud;
        EXPECT_TRUE(iCloudAvailable());
    }
    EXPECT_FALSE(iCloudAvailable());
}

TEST(LibraryInbox, IsTheGroupContainersPrivateInboxOrNone)
{
    QTemporaryDir group;
    qputenv("QUILLMAR_GROUP_CONTAINER", group.path().toUtf8());
    EXPECT_EQ(inboxFolderURL(), QDir::cleanPath(group.path()) + QStringLiteral("/Inbox"));
    // Qt keeps the group's permission bits in 0x0070 and everyone else's in 0x0007, so a zero here
    // means that only the owner has access.
    EXPECT_EQ(QFileInfo(group.filePath(QStringLiteral("Inbox"))).permissions() & 0x0077, 0);
    // Where a file stands in its place, there is no Inbox, as for the bridges.
    ASSERT_TRUE(QDir(group.filePath(QStringLiteral("Inbox"))).removeRecursively());
    ASSERT_TRUE(testing::writeBytes(group.filePath(QStringLiteral("Inbox")), "x"));
    EXPECT_TRUE(inboxFolderURL().isEmpty());
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
}

// The two refusals are tried in turn: first with no cloud, then with one but a pinned library. The
// container is therefore declared between the two moves and not at the top.
TEST(LibraryCloud, StaysLocalWithoutTheCloudOrWhenPinned)
{
    LibraryFolder folder;
    Library library(folder.path());
    run(library.moveToCloudIfPossible()); // no synced folder
    EXPECT_FALSE(library.inCloud());
    CloudContainer cloud;
    run(library.moveToCloudIfPossible()); // a given folder is pinned
    EXPECT_FALSE(library.inCloud());
    // A refused move mustn't even create the folder it would have moved into.
    EXPECT_FALSE(QFileInfo::exists(cloud.documents()));
}

// The move itself, on an unpinned library: the default folder.
class LibraryCloudMove : public ::testing::Test {
protected:
    // The default folder is created anew after both it and the earlier one are removed, so an
    // unpinned library starts empty and has no earlier folder to take over.
    void SetUp() override
    {
        local = folders::defaultLibraryFolder();
        QDir(local).removeRecursively();
        QDir(folders::earlierLibraryFolder()).removeRecursively();
        QDir().mkpath(local);
    }
    void TearDown() override { QDir(local).removeRecursively(); }

    // Makes the parent folder first, because names such as Originals/mine-i1.jpg lie one level
    // down. A failed ASSERT here leaves only this helper; the test itself carries on.
    void put(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(folder + u'/' + name).path());
        ASSERT_TRUE(testing::writeBytes(folder + u'/' + name, bytes));
    }
    // The file is named after the article's id, which is what makes two articles with the same id
    // collide in the move.
    void putArticle(const QString& folder, const Article& article)
    {
        put(folder, article.id + QStringLiteral(".md"), writeArticleFile(article).toUtf8());
    }

    LibraryFolder settingsReset;
    QString local;
};

// Each kind of file appears in the state that decides its fate: free in the cloud (mine,
// order.json, the audio), taken there (both, folders.json), or not the library's to move (a hidden
// file, notes.txt).
TEST_F(LibraryCloudMove, MovesArticlesPicturesAudioAndSideFilesWithoutOverwriting)
{
    CloudContainer cloud;
    const QString docs = cloud.documents();
    putArticle(local, plainArticle(QStringLiteral("mine"), onMayDay(1), QStringLiteral("Mine")));
    // "Local copy" and "Cloud copy" are both ten characters long and the dates match, which gives
    // the two files the same size.
    putArticle(local, plainArticle(QStringLiteral("both"), onMayDay(2), QStringLiteral("Local copy")));
    // Same size as the local copy: only a read cache that belongs to its
    // folder tells the two files apart.
    putArticle(docs, plainArticle(QStringLiteral("both"), onMayDay(2), QStringLiteral("Cloud copy")));
    put(local, QStringLiteral(".hidden.md"), "hidden");
    put(local, QStringLiteral("order.json"), "[\n  \"aeon\"\n]");
    put(local, QStringLiteral("queue.json"), "[\"mine\"]");
    put(docs, QStringLiteral("folders.json"), "{\"aeon\":\"Cloud\"}");
    put(local, QStringLiteral("folders.json"), "{\"aeon\":\"Local\"}");
    put(local, QStringLiteral("Originals/mine-i1.jpg"), "local picture");
    put(local, QStringLiteral("Originals/both-i1.jpg"), "local picture of both");
    put(docs, QStringLiteral("Originals/both-i1.jpg"), "cloud picture of both");
    put(local, QStringLiteral("Audio/mine.m4a"), "audio");
    put(local, QStringLiteral("notes.txt"), "not the library's");

    Library library;
    // A pinned library would refuse the move and make the checks below pointless, so the test
    // stops here.
    ASSERT_FALSE(library.pinned());
    EXPECT_EQ(idsOf(library.articles()), (QStringList{"both", "mine"}));
    QSignalSpy changed(&library, &Library::changed);
    run(library.moveToCloudIfPossible());

    EXPECT_TRUE(library.inCloud());
    EXPECT_EQ(library.folder(), docs);
    // At least one signal is asked for, not an exact number, so the move may announce itself in
    // several steps.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(idsOf(library.articles()), (QStringList{"both", "mine"}));
    // The cloud's version wins where an id exists on both sides, and the list must show that one,
    // not the text read before the move.
    EXPECT_EQ(library.article(QStringLiteral("both"))->title, QStringLiteral("Cloud copy"));
    // order.json existed only locally, so this value shows that the side file was moved and then
    // read from its new place.
    EXPECT_EQ(library.publicationOrder(), QStringList{"aeon"});
    EXPECT_EQ(library.folderOf().value(QStringLiteral("aeon")), QStringLiteral("Cloud"));

    // Moved when free; a name already in the cloud stays local and untouched.
    const std::vector<std::pair<QString, QByteArray>> inCloud = {
        {QStringLiteral("Originals/mine-i1.jpg"), "local picture"},
        {QStringLiteral("Originals/both-i1.jpg"), "cloud picture of both"},
        {QStringLiteral("Audio/mine.m4a"), "audio"},
        {QStringLiteral("queue.json"), "[\"mine\"]"},
        {QStringLiteral("folders.json"), "{\"aeon\":\"Cloud\"}"},
    };
    for (const auto& [name, bytes] : inCloud)
        EXPECT_EQ(testing::readBytes(docs + u'/' + name), bytes) << name.toStdString();
    for (const QString& name : {QStringLiteral("both.md"), QStringLiteral("Originals/both-i1.jpg"),
                                QStringLiteral("folders.json"), QStringLiteral(".hidden.md"), QStringLiteral("notes.txt")})
        EXPECT_TRUE(QFileInfo::exists(local + u'/' + name)) << name.toStdString();
    // Audio is checked as a folder: once its only file has moved, the empty folder goes too.
    // Originals can't go, since the picture of both stays in it.
    for (const QString& name : {QStringLiteral("mine.md"), QStringLiteral("Audio"), QStringLiteral("order.json")})
        EXPECT_FALSE(QFileInfo::exists(local + u'/' + name)) << name.toStdString();

    // Once in the cloud, a second move does nothing, and the watch is made once.
    run(library.moveToCloudIfPossible());
    EXPECT_EQ(library.folder(), docs);
    library.watchFolder();
    EXPECT_EQ(library.findChildren<FolderWatch*>().size(), 1);
}

} // namespace
} // namespace quillmar

namespace quillmar {
namespace {

// What a lookup by address must answer: the first article in library order
// with the same URL key.
std::optional<QString> scannedForURL(const Library& library, const QUrl& url)
{
    // The list is already in library order, so the first match is the answer when several articles
    // share a key.
    for (const Article& a : library.articles()) {
        if (articleURLKey(a.url) == articleURLKey(url))
            return a.id;
    }
    return std::nullopt;
}

// Compares ids as optionals, so "no article" has to agree as well. The step's name goes into the
// message to show after which change the two parted.
void expectIndexAnswersAsTheScan(const Library& library, const char* step)
{
    const char* const addresses[] = {"https://example.org/a", "https://WWW.example.org/a/?x#y", "https://example.org/b",
                                      "https://example.org/c", "https://example.org/cloud", "https://example.org/none"};
    for (const char* address : addresses) {
        const QUrl url(QString::fromLatin1(address));
        const std::optional<Article> found = library.articleForURL(url);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, scannedForURL(library, url))
            << step << ": " << address;
    }
}

// Takes one library through a load, additions, a deletion, a reload and a change of folder, each
// of which can leave a stored index out of date.
TEST_F(LibraryCloudMove, TheAddressIndexAnswersAsTheScanThroughEveryChange)
{
    CloudContainer cloud;
    Article a = plainArticle(QStringLiteral("a-old"), onMayDay(1));
    a.url = QUrl(QStringLiteral("https://example.org/a"));
    putArticle(local, a);
    Article cloudOnly = plainArticle(QStringLiteral("cloud"), onMayDay(5));
    putArticle(cloud.documents(), cloudOnly);

    Library library;
    expectIndexAnswersAsTheScan(library, "load");

    // A newer article with the same key comes first; an older one does not.
    Article newer = plainArticle(QStringLiteral("a-new"), onMayDay(3));
    // The www prefix and the closing slash are there on purpose: the key has to ignore both for
    // this article to match a's address.
    newer.url = QUrl(QStringLiteral("https://www.example.org/a/"));
    library.add(newer);
    EXPECT_EQ(library.articleForURL(a.url)->id, QStringLiteral("a-new"));
    Article older = plainArticle(QStringLiteral("a-older"), onMayDay(0));
    older.url = a.url;
    library.add(older);
    library.add(plainArticle(QStringLiteral("b"), onMayDay(2)));
    expectIndexAnswersAsTheScan(library, "add and sort");

    // With a-new gone, a-old and a-older still share the key, and the later of the two must take
    // over.
    library.deleteArticle(QStringLiteral("a-new"));
    EXPECT_EQ(library.articleForURL(a.url)->id, QStringLiteral("a-old"));
    expectIndexAnswersAsTheScan(library, "delete");

    // Written straight to disk, so the library learns of it only through the load below.
    putArticle(local, plainArticle(QStringLiteral("c"), onMayDay(4)));
    library.loadNow();
    // The comparison would also pass if index and scan both found nothing, so this first makes
    // sure that the article is there.
    ASSERT_TRUE(library.articleForURL(QUrl(QStringLiteral("https://example.org/c"))));
    expectIndexAnswersAsTheScan(library, "reload");

    run(library.moveToCloudIfPossible());
    ASSERT_TRUE(library.inCloud());
    ASSERT_TRUE(library.articleForURL(QUrl(QStringLiteral("https://example.org/cloud"))));
    expectIndexAnswersAsTheScan(library, "a new folder");
}

} // namespace
} // namespace quillmar
