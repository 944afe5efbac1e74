/*
 * Drains saved pages from a shared Inbox folder into a library and checks what goes in, what stays
 * behind and what gets merged. GroupContainer supplies a temporary Inbox through an environment
 * variable, LibraryFolder supplies the library's own folder, and the tests compare the ids
 * drainInbox returns with the articles in memory and the files left on both sides. The later
 * fixture, LibraryArrivals, covers the second way in: articles already lying in the library folder
 * with their arrival field set, which processArrivals either takes in or merges into an article of
 * the same address. Tests put their files first and then drain, and hooks are set before the call
 * that should fire them.
 */
#include "store/library.h"

#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::fileArticle;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

// A private group container for one test.
class GroupContainer {
public:
    // The environment variable belongs to the whole process, so two containers must not live at
    // once. The tests declare the container before the library, so it is destroyed after it and
    // the variable stays set for as long as the library exists.
    GroupContainer()
    {
        qputenv("QUILLMAR_GROUP_CONTAINER", m_dir.path().toUtf8());
        QDir().mkpath(inbox());
    }
    ~GroupContainer() { qunsetenv("QUILLMAR_GROUP_CONTAINER"); }
    QString inbox() const { return m_dir.filePath(QStringLiteral("Inbox")); }
    // WriteOnly truncates, so putting a name a second time replaces the file's content. The test
    // about changed files relies on this.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(inbox() + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    void put(const QString& name, const Article& article) const { put(name, writeArticleFile(article).toUtf8()); }
    // Sorted by name, so a test can compare the result with a literal list whatever order the file
    // system returns.
    QStringList names() const { return QDir(inbox()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir m_dir;
};

// Each page carries the same id, "bridge-name". The ids expected after a drain are made of date
// and title instead, such as 2025-05-01-page, which shows that the id inside an Inbox file is not
// kept.
Article page(const QString& address, const QString& title, const QDateTime& saved)
{
    Article article = plainArticle(QStringLiteral("bridge-name"), saved, title);
    article.url = QUrl(address);
    return article;
}

// The number in front of each name fixes which of two like pages comes first. Files 1 to 3 leave
// the Inbox, though just one of them becomes an article; files 4 to 7 stay, each for a different
// reason.
TEST(LibraryInbox, DrainTakesNewPagesOnceAndLeavesWhatItCannotTake)
{
    GroupContainer group;
    LibraryFolder folder;
    Article known = plainArticle(QStringLiteral("known"), onMayDay(1));
    known.url = QUrl(QStringLiteral("https://example.org/known"));
    // An archived article still counts as known, so saving its address again brings no second
    // copy.
    known.archivedAt = onMayDay(2);
    folder.put(known);
    auto library = folder.open();
    // Noon on the local clock is 2 June in whatever zone the machine runs, and the expected id
    // begins with that date. A fixed UTC time could fall on a neighbouring local day.
    const QDateTime saved = QDateTime(QDate(2025, 6, 2), QTime(12, 0), Qt::LocalTime).toUTC();

    group.put(QStringLiteral("1-known.md"), page(QStringLiteral("https://www.example.org/known/?ref=x"), QStringLiteral("Known"), saved));
    group.put(QStringLiteral("2-new.md"), page(QStringLiteral("https://example.org/new"), QStringLiteral("A New Page"), saved));
    // The same page as file 2 but for the trailing slash. By now file 2 has been taken in, so this
    // one is dropped as known, and the article keeps the title "A New Page".
    group.put(QStringLiteral("3-new-again.md"), page(QStringLiteral("https://example.org/new/"), QStringLiteral("Again"), saved));
    // The escape yields the single byte E9, which in UTF-8 must be followed by continuation bytes.
    // A quote follows instead, so the file is not valid UTF-8.
    group.put(QStringLiteral("4-latin1.md"), QByteArray("---\ntitle: \"caf\xe9\"\nurl: \"https://example.org/cafe\"\n---\n\nx\n"));
    group.put(QStringLiteral("5-no-url.md"), QByteArray("---\ntitle: \"No address\"\n---\n\nx\n"));
    group.put(QStringLiteral("6-library-file.md"), page(QStringLiteral("quillmar-file:Originals/known.pdf"), QStringLiteral("Crafted"), saved));
    // The content would do as a page; the ending .txt alone keeps it out.
    group.put(QStringLiteral("7-notes.txt"), page(QStringLiteral("https://example.org/txt"), QStringLiteral("Text"), saved));

    const QStringList added = library->drainInbox();
    EXPECT_EQ(added, QStringList{QStringLiteral("2025-06-02-a-new-page")});
    // Newest first: the page saved on 2 June stands before the one saved on 1 May.
    EXPECT_EQ(idsOf(library->articles()), (QStringList{"2025-06-02-a-new-page", "known"}));
    EXPECT_EQ(fileArticle(folder, added.first())->url, QUrl(QStringLiteral("https://example.org/new")));
    // The known article keeps its own title, although the Inbox copy was called "Known".
    EXPECT_EQ(fileArticle(folder, QStringLiteral("known"))->title, QStringLiteral("A title"));
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("browserSaveSeen")));

    const QStringList left = {"4-latin1.md", "5-no-url.md", "6-library-file.md", "7-notes.txt"};
    EXPECT_EQ(group.names(), left);
    // A second drain meets the four refused files again and must neither add nor remove anything.
    EXPECT_TRUE(library->drainInbox().isEmpty());
    EXPECT_EQ(group.names(), left);
    EXPECT_EQ(library->articles().size(), 2);
}

// In each round an irregular x.md lies beside a proper y.md. The drain has to take y.md, leave
// x.md as it was, and not let the one stop the other.
TEST(LibraryInbox, DrainPassesOverEverythingThatIsNoRegularFileWithinTheLimit)
{
    GroupContainer group;
    LibraryFolder folder;
    auto library = folder.open();
    // The bytes of a real page, handed to putIrregular, so that x.md is refused for what it is and
    // not for unreadable text.
    const QByteArray head = writeArticleFile(page(QStringLiteral("https://example.org/x"), QStringLiteral("X"), onMayDay(9))).toUtf8();
    int n = 0;
    for (const testing::Irregular kind : testing::kIrregulars) {
        SCOPED_TRACE(testing::irregularName(kind));
        const QString x = group.inbox() + QStringLiteral("/x.md");
        ASSERT_TRUE(testing::putIrregular(x, kind, ArticleFileLimit, head));
        // Address and title change with each round. With a fixed address, the second round's y.md
        // would count as known and the drain would return nothing.
        const QString title = QStringLiteral("Page %1").arg(++n);
        group.put(QStringLiteral("y.md"), page(QStringLiteral("https://example.org/%1").arg(n), title, onMayDay(12)));
        EXPECT_EQ(library->drainInbox(), QStringList{QStringLiteral("2025-05-01-page-%1").arg(n)});
        EXPECT_TRUE(library->drainInbox().isEmpty());
        EXPECT_TRUE(testing::holdsIrregular(x, kind, ArticleFileLimit));
        // QFile::remove does not take a folder, so rmdir is tried next; it succeeds on an empty
        // one. The name x.md has to be free before the next kind is put there.
        ASSERT_TRUE(QFile::remove(x) || QDir().rmdir(x));
    }
    EXPECT_EQ(library->articles().size(), n);
}

// Everything logLine writes while it lives.
class LogLines {
public:
    // Points descriptor 2 at a temporary file, which also catches output that bypasses the C
    // stream. The duplicate in m_saved keeps the real target open so that the destructor can bring
    // it back.
    LogLines() : m_saved(::dup(STDERR_FILENO))
    {
        // Text still buffered belongs to the old target and has to go out before the descriptor is
        // switched.
        std::fflush(stderr);
        // A QTemporaryFile has no descriptor until it is opened, so this must come before handle()
        // is used.
        m_file.open();
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~LogLines()
    {
        // Flushed before the switch back, so that the last captured text lands in the file and not
        // on the real stderr.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // Counts from the start of the object's life, not since the last call. It reads through a
    // second QFile, which has its own position, so the place where the next log text is written
    // does not move. A file that cannot be opened gives -1, which equals no expected count.
    qsizetype countOf(const QString& text)
    {
        std::fflush(stderr);
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()).count(text) : -1;
    }

private:
    int m_saved;
    QTemporaryFile m_file;
};

// Three drains over two refused files must log one line for each file. After crafted.md is
// replaced, the fourth drain takes it in, while the untouched latin1.md still has its single line.
TEST(LibraryInbox, AFileLeftInTheInboxIsReportedOnceUntilItChanges)
{
    GroupContainer group;
    LibraryFolder folder;
    auto library = folder.open();
    group.put(QStringLiteral("crafted.md"), page(QStringLiteral("quillmar-file:Originals/a.pdf"), QStringLiteral("Crafted"), onMayDay(9)));
    group.put(QStringLiteral("latin1.md"), QByteArray("---\ntitle: \"caf\xe9\"\nurl: \"https://example.org/cafe\"\n---\n\nx\n"));
    LogLines log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(library->drainInbox().isEmpty());
    EXPECT_EQ(log.countOf(QStringLiteral("crafted.md in the Inbox: its address is no web page")), 1);
    EXPECT_EQ(log.countOf(QStringLiteral("latin1.md in the Inbox: not UTF-8 text")), 1);

    // Changed, it is read again: now a page of the web, it is taken in.
    group.put(QStringLiteral("crafted.md"), page(QStringLiteral("https://example.org/crafted"), QStringLiteral("Crafted"), onMayDay(9)));
    EXPECT_EQ(library->drainInbox(), QStringList{QStringLiteral("2025-05-01-crafted")});
    EXPECT_EQ(group.names(), QStringList{QStringLiteral("latin1.md")});
    EXPECT_EQ(log.countOf(QStringLiteral("latin1.md in the Inbox")), 1);
}

TEST(LibraryInbox, AFailedWriteKeepsTheInboxFileForTheNextDrain)
{
    GroupContainer group;
    LibraryFolder folder;
    auto library = folder.open();
    group.put(QStringLiteral("page.md"), page(QStringLiteral("https://example.org/p"), QStringLiteral("Page"), onMayDay(12)));

    // The library folder is out of reach: a file stands where it was. (Tests
    // run as root, where a read-only folder would still take the write.)
    ASSERT_TRUE(QDir(folder.path()).removeRecursively());
    ASSERT_TRUE(testing::writeBytes(folder.path(), "not a folder"));
    // The article must not stay in memory either. If it did, its address would count as known on
    // the next drain, and the Inbox file would be dropped without ever having been stored.
    EXPECT_TRUE(library->drainInbox().isEmpty());
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_EQ(group.names(), QStringList{QStringLiteral("page.md")});

    // The file has to go first, because mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(QFile::remove(folder.path()));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // The retry gets the plain id, with no trace of the failed attempt in it.
    EXPECT_EQ(library->drainInbox(), QStringList{QStringLiteral("2025-05-01-page")});
    EXPECT_TRUE(folder.has(QStringLiteral("2025-05-01-page.md")));
    EXPECT_TRUE(group.names().isEmpty());
}

TEST(LibraryInbox, PostsOnXAreRepairedAfterTheDrain)
{
    GroupContainer group;
    LibraryFolder folder;
    auto library = folder.open();
    QStringList repaired;
    library->hooks().repairXPost = [&](const QString& id) { repaired << id; };
    group.put(QStringLiteral("a.md"), page(QStringLiteral("https://x.com/someone/status/123"), QStringLiteral("Post"), onMayDay(12)));
    // The same kind of path on another host, so it is the host that decides whether the hook is
    // called.
    group.put(QStringLiteral("b.md"), page(QStringLiteral("https://example.org/status/1"), QStringLiteral("Other"), onMayDay(12)));

    const QStringList added = library->drainInbox();
    ASSERT_EQ(added.size(), 2);
    EXPECT_TRUE(repaired.isEmpty()); // its own task, after the drain
    // Runs the task that the drain left on the event loop. Without this the hook would not have
    // been called by the time of the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(repaired, QStringList{QStringLiteral("2025-05-01-post")});
}

TEST(LibraryInbox, RecognisesPostsOnX)
{
    struct Case {
        const char* address;
        bool post;
    };
    // Host and path must both fit. The host may be a subdomain or in capitals, but it is matched
    // by whole labels: notx.com merely ends in the text "x.com", and x.com.example.org merely
    // begins with it.
    const std::vector<Case> cases = {
        {"https://x.com/a/status/1", true},
        {"https://mobile.twitter.com/a/status/1", true},
        {"https://X.COM/a/status/1", true},
        {"https://twitter.com/a/likes", false},
        {"https://example.org/a/status/1", false},
        {"https://notx.com/a/status/1", false},
        {"https://x.com.example.org/a/status/1", false},
        {"quillmar-file:status/1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isXStatusURL(QUrl(QLatin1String(c.address))), c.post) << c.address;
}

TEST(LibraryInbox, TheWatcherDrainsAfterEachChange)
{
    GroupContainer group;
    LibraryFolder folder;
    auto library = folder.open();
    // A short delay between a change and its drain, so the test does not have to wait long.
    library->setInboxDelayForTesting(20);
    QList<QStringList> calls;
    library->watchInbox([&](const QStringList& ids) { calls << ids; });
    // This completion must not run at all: the first one stays in place, and a call here fails the
    // test.
    library->watchInbox([](const QStringList&) { FAIL() << "a second call keeps the first completion"; });

    group.put(QStringLiteral("a.md"), page(QStringLiteral("https://example.org/a"), QStringLiteral("Aa"), onMayDay(12)));
    // qWaitFor keeps the event loop running, which the watcher needs. The condition looks at the
    // first call alone, so an empty report ahead of the page would let the wait run out and fail
    // the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty() && !calls.first().isEmpty(); }, 10000));
    EXPECT_EQ(calls.first(), QStringList{QStringLiteral("2025-05-01-aa")});
    EXPECT_TRUE(group.names().isEmpty());
    // Its own removal is a change too: a later drain finds nothing, and says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() >= 2; }, 10000));
    EXPECT_TRUE(calls.last().isEmpty());
}

class LibraryArrivals : public ::testing::Test {
protected:
    Article arrival(const QString& id, int words, const QString& address = QStringLiteral("https://example.org/page"))
    {
        Article article = plainArticle(id, onMayDay(5));
        article.url = QUrl(address);
        article.arrival = QStringLiteral("safari");
        article.wordCount = words;
        article.body = QStringLiteral("Arrival text of %1").arg(id);
        article.excerpt = QStringLiteral("Arrival excerpt");
        article.byline = QStringLiteral("Arrival byline");
        return article;
    }
    // An article the reader has already used: it has a read time and a highlight, which a merge
    // must not lose.
    Article member(int words)
    {
        Article article = plainArticle(QStringLiteral("member"), onMayDay(1));
        article.url = QUrl(QStringLiteral("https://www.example.org/page/"));
        article.wordCount = words;
        article.body = QStringLiteral("Member text");
        article.readAt = onMayDay(2);
        article.highlights = {{QStringLiteral("kept"), 1, std::nullopt}};
        return article;
    }
    LibraryFolder folder;
};

// 1200 words against 300: text, excerpt, byline and word count come from the arrival, while id,
// read time and highlights stay the member's. The result is read from disk, so the merge must have
// been written as well.
TEST_F(LibraryArrivals, ALongerArrivalGivesItsTextToTheLibraryArticle)
{
    folder.put(member(300));
    folder.put(arrival(QStringLiteral("arrived"), 1200));
    auto library = folder.open();
    library->processArrivals();

    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("member")});
    const Article merged = *fileArticle(folder, QStringLiteral("member"));
    EXPECT_EQ(merged.wordCount, 1200);
    EXPECT_EQ(merged.body, QStringLiteral("Arrival text of arrived"));
    EXPECT_EQ(merged.excerpt, QStringLiteral("Arrival excerpt"));
    EXPECT_EQ(merged.byline, QStringLiteral("Arrival byline"));
    EXPECT_EQ(merged.readAt, onMayDay(2));
    EXPECT_EQ(merged.highlights.size(), 1);
    EXPECT_FALSE(folder.has(QStringLiteral("arrived.md")));
}

TEST_F(LibraryArrivals, AShorterArrivalOnlyGoesToTheBin)
{
    folder.put(member(1200));
    folder.put(arrival(QStringLiteral("arrived"), 300));
    // Taken before the library opens. Comparing bytes shows that the shorter arrival left no mark
    // on the file, not even a changed order of fields.
    const QByteArray before = folder.bytes(QStringLiteral("member.md"));
    auto library = folder.open();
    library->processArrivals();
    EXPECT_EQ(folder.bytes(QStringLiteral("member.md")), before);
    EXPECT_FALSE(folder.has(QStringLiteral("arrived.md")));
    EXPECT_EQ(idsOf(library->articles()), QStringList{QStringLiteral("member")});
}

// a-arrival and b-arrival share an address. The smaller id survives even though it has just 100
// words, and it receives the 900 of the other, so id and text are chosen separately.
TEST_F(LibraryArrivals, NewArrivalsAreTakenInAndTheSmallerIdSurvives)
{
    folder.put(arrival(QStringLiteral("b-arrival"), 900));
    folder.put(arrival(QStringLiteral("a-arrival"), 100));
    folder.put(arrival(QStringLiteral("alone"), 10, QStringLiteral("https://example.org/alone")));
    // Set before the arrivals are processed, since the test expects audio to be asked for by
    // itself for what is taken in.
    Defaults::shared().setValue(QStringLiteral("audioKeeping"), QStringLiteral("auto"));
    auto library = folder.open();
    QStringList audioAsked;
    library->hooks().makeAudio = [&](const QString& id) { audioAsked << id; };
    library->processArrivals();

    EXPECT_EQ(library->articles().size(), 2);
    const Article survivor = *fileArticle(folder, QStringLiteral("a-arrival"));
    EXPECT_EQ(survivor.arrival, std::nullopt);
    EXPECT_EQ(survivor.wordCount, 900);
    EXPECT_FALSE(folder.has(QStringLiteral("b-arrival.md")));
    EXPECT_EQ(fileArticle(folder, QStringLiteral("alone"))->arrival, std::nullopt);
    // Sorted because the order of the requests is not part of what is promised. b-arrival must be
    // missing: no audio is wanted for an article that was merged away.
    audioAsked.sort();
    EXPECT_EQ(audioAsked, (QStringList{"a-arrival", "alone"}));
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("browserSaveSeen")));
}

TEST_F(LibraryArrivals, AnArrivalThatIsNoWebPageIsLeftAlone)
{
    // A crafted arrival naming an imported article's original must never be
    // merged and deleted, which would send that original to the Bin.
    Article pdf = plainArticle(QStringLiteral("report"), onMayDay(1));
    pdf.url = QUrl(QStringLiteral("quillmar-file:Originals/report.pdf"));
    folder.put(pdf);
    folder.putBytes(QStringLiteral("Originals/report.pdf"), "pdf");
    // Same address as the report and a high word count: between two web pages this would be a
    // reason to merge.
    folder.put(arrival(QStringLiteral("zz-crafted"), 5000, QStringLiteral("quillmar-file:Originals/report.pdf")));
    auto library = folder.open();
    library->processArrivals();
    EXPECT_TRUE(folder.has(QStringLiteral("Originals/report.pdf")));
    EXPECT_TRUE(folder.has(QStringLiteral("zz-crafted.md")));
    // The arrival field stays set, so the file was passed over and not taken in as an ordinary
    // article.
    EXPECT_EQ(fileArticle(folder, QStringLiteral("zz-crafted"))->arrival, QStringLiteral("safari"));
    EXPECT_EQ(library->articles().size(), 2);
}

} // namespace
} // namespace quillmar
