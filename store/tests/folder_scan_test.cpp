/*
 * Runs scanLibraryFolder over a real temporary folder and checks the FolderScan it returns:
 * whether the folder could be listed, which articles came back, and the cache for the next scan.
 * Article files are made with writeArticleFile, so the scan reads the same format the program
 * writes. A scan knows about an earlier one only through the cache passed as its second argument;
 * tests that pass {} therefore read everything from disk. Besides the results, several tests check
 * that the scan left the files themselves alone.
 */
#include "store/folder_scan.h"

#include "platform/files.h"
#include "store/article_file.h"
#include "store/tests/support/article_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::readBytes;
using testing::writeBytes;

// googletest builds a new fixture object for each test, so m_dir starts empty every time and is
// removed with its contents when the test ends.
class FolderScanTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

    // Writing the same id twice replaces the file, which the cache test uses. Only the title
    // differs from fullArticle(id), so the title's length alone decides whether the size changes.
    // The function must return void because ASSERT_TRUE returns from it on failure.
    void writeArticle(const QString& id, const QString& title)
    {
        Article article = testing::fullArticle(id);
        article.title = title;
        ASSERT_TRUE(writeBytes(path(id + QStringLiteral(".md")), writeArticleFile(article).toUtf8()));
    }

    // Keeps the scan's own order, so a test that cannot know the directory order has to sort the
    // result first.
    static QStringList ids(const FolderScan& scan)
    {
        QStringList list;
        for (const Article& article : scan.articles)
            list << article.id;
        return list;
    }

    QTemporaryDir m_dir;
};

TEST_F(FolderScanTest, ListsPlaceholdersFirstAndSkipsEverythingElse)
{
    writeArticle(QStringLiteral("b"), QStringLiteral("B"));
    writeArticle(QStringLiteral("a"), QStringLiteral("A"));
    writeArticle(QStringLiteral(".hidden"), QStringLiteral("Hidden")); // ".hidden.md": not an article file
    // Files that are no article stay exactly as they were.
    const std::vector<std::pair<QString, QByteArray>> strays = {
        {QStringLiteral("notes.md"), QByteArray("# Just notes\n")},
        {QStringLiteral("empty.md"), QByteArray()},
        {QStringLiteral("latin1.md"), QByteArray("---\ntitle: \"Caf\xe9\"\nurl: \"https://e.org/\"\n---\n\nx\n")},
        {QStringLiteral("crlf.md"), QByteArray("---\r\nurl: \"https://e.org/\"\r\n---\r\n\r\nx\r\n")},
        {QStringLiteral("readme.txt"), QByteArray("not markdown")},
        {QStringLiteral(".p.md.icloud"), QByteArray("placeholder")},
        {QStringLiteral(".a.md.icloud"), QByteArray("placeholder of a file that is here too")},
    };
    for (const auto& [name, bytes] : strays)
        ASSERT_TRUE(writeBytes(path(name), bytes));
    // A directory whose name ends in .md must not pass for an article.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("folder.md")));
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Originals")));
    // A placeholder below Originals must not be listed either; the count of three further down
    // would show it.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Originals/.a-i1.jpg.icloud")), "x"));

    const FolderScan scan = scanLibraryFolder(folder(), {});
    EXPECT_TRUE(scan.listed);
    // The three are p, a and b. This has to be an ASSERT, since the indexing below needs the
    // entries to exist.
    ASSERT_EQ(scan.articles.size(), 3);
    EXPECT_EQ(scan.articles[0].id, QStringLiteral("p"));
    EXPECT_TRUE(scan.articles[0].arriving);
    // The file's bytes hold no title, so "P" can only have been made from the name "p".
    EXPECT_EQ(scan.articles[0].title, QStringLiteral("P"));
    // Only the placeholder's position is fixed. The other two come in directory order, which
    // differs between file systems, so they are sorted before comparing.
    QStringList files = ids(scan).mid(1);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    for (const Article& article : scan.articles.mid(1))
        EXPECT_FALSE(article.arriving);

    // Neither the placeholder nor any rejected file gets a cache entry; only articles read from a
    // file do.
    QStringList cached = scan.cache.keys();
    cached.sort();
    EXPECT_EQ(cached, (QStringList{QStringLiteral("a.md"), QStringLiteral("b.md")}));
    for (const auto& [name, bytes] : strays)
        EXPECT_EQ(readBytes(path(name)), bytes) << qPrintable(name);
}

TEST_F(FolderScanTest, ServesUnchangedFilesFromTheCache)
{
    writeArticle(QStringLiteral("a"), QStringLiteral("Old"));
    writeArticle(QStringLiteral("b"), QStringLiteral("Bee"));
    const FolderScan first = scanLibraryFolder(folder(), {});
    ASSERT_EQ(first.cache.size(), 2);

    // Same size and modification time: taken from the cache, not read again.
    const QByteArray aPath = QFile::encodeName(path(QStringLiteral("a.md")));
    // The keyword is needed because stat also names the function. The times are taken before the
    // rewrite so that they can be put back afterwards.
    struct stat before {};
    ASSERT_EQ(::stat(aPath.constData(), &before), 0);
    // "Old" and "New" are both three bytes long, so the size stays the same. With the modification
    // time put back below, only the content differs, and the scan has no sign of that.
    writeArticle(QStringLiteral("a"), QStringLiteral("New"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // utimensat restores the times to the nanosecond; a coarser call could leave a difference that
    // makes the scan read the file again.
    ASSERT_EQ(::utimensat(AT_FDCWD, aPath.constData(), times, 0), 0);
    // A changed size is read again at once.
    writeArticle(QStringLiteral("b"), QStringLiteral("Bees"));

    const FolderScan second = scanLibraryFolder(folder(), first.cache);
    QHash<QString, QString> titles;
    for (const Article& article : second.articles)
        titles.insert(article.id, article.title);
    // The outdated title is the proof: the scan can only have it from the first cache, as the file
    // now says "New".
    EXPECT_EQ(titles.value(QStringLiteral("a")), QStringLiteral("Old"));
    EXPECT_EQ(titles.value(QStringLiteral("b")), QStringLiteral("Bees"));
    // The entry for a file that was read again must carry the new size, or the next scan would
    // compare against the old one.
    EXPECT_EQ(second.cache.value(QStringLiteral("b.md")).size, QFileInfo(path(QStringLiteral("b.md"))).size());

    // A newer modification time is read again too; a removed file leaves the cache.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 60, 0}};
    // The size is still unchanged here, so the time, moved on by 60 seconds, is the only reason to
    // read a.md again.
    ASSERT_EQ(::utimensat(AT_FDCWD, aPath.constData(), later, 0), 0);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("b.md"))));
    // second.cache still holds "Old" for a.md, so getting "New" shows that the entry was dropped
    // in favour of the file.
    const FolderScan third = scanLibraryFolder(folder(), second.cache);
    ASSERT_EQ(third.articles.size(), 1);
    EXPECT_EQ(third.articles[0].title, QStringLiteral("New"));
    EXPECT_EQ(third.cache.keys(), QStringList{QStringLiteral("a.md")});
}

TEST_F(FolderScanTest, TellsAnUnlistableFolderFromAnEmptyOne)
{
    const FolderScan empty = scanLibraryFolder(folder(), {});
    EXPECT_TRUE(empty.listed);
    EXPECT_TRUE(empty.articles.isEmpty());

    LibraryReadCache cache;
    // A filled cache is passed in so that the checks below can show that nothing of it is returned
    // when the listing fails.
    cache.insert(QStringLiteral("a.md"), LibraryRead{distantPast(), -1, testing::fullArticle(QStringLiteral("a"))});
    const FolderScan missing = scanLibraryFolder(path(QStringLiteral("gone")), cache);
    EXPECT_FALSE(missing.listed);
    EXPECT_TRUE(missing.articles.isEmpty());
    EXPECT_TRUE(missing.cache.isEmpty());

    // A path that exists but is a regular file counts as unlistable too.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("file")), "x"));
    EXPECT_FALSE(scanLibraryFolder(path(QStringLiteral("file")), {}).listed);
}

// The first load runs at start: an entry that made the scan wait or read
// without end would hang or kill the application before it shows anything.
TEST_F(FolderScanTest, PassesOverEverythingThatIsNoRegularFileWithinTheLimit)
{
    writeArticle(QStringLiteral("kept"), QStringLiteral("Kept"));
    // The text comes from a valid article, so its wording gives the scan no reason to refuse the
    // entry.
    const QByteArray head = writeArticleFile(testing::fullArticle(QStringLiteral("x"))).toUtf8();
    // Each kind takes its turn under the same name x.md, next to a regular kept.md which shows
    // that the scan carries on past it.
    for (const testing::Irregular kind : testing::kIrregulars) {
        SCOPED_TRACE(testing::irregularName(kind));
        ASSERT_TRUE(testing::putIrregular(path(QStringLiteral("x.md")), kind, ArticleFileLimit, head));
        const FolderScan scan = scanLibraryFolder(folder(), {});
        EXPECT_EQ(ids(scan), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(scan.cache.keys(), QStringList{QStringLiteral("kept.md")});
        EXPECT_TRUE(testing::holdsIrregular(path(QStringLiteral("x.md")), kind, ArticleFileLimit));
        // QFile::remove does not remove a directory, so rmdir takes over for that kind. The name
        // must be free before the next kind is put there.
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("x.md"))) || QDir(folder()).rmdir(QStringLiteral("x.md")));
    }
}

TEST_F(FolderScanTest, SkipsAFileWhoseDetailsCannotBeRead)
{
    // A link to nowhere: neither its details nor its text can be read.
    ASSERT_EQ(::symlink("nowhere.md", QFile::encodeName(path(QStringLiteral("dangling.md"))).constData()), 0);
    LibraryReadCache cache;
    cache.insert(QStringLiteral("dangling.md"), LibraryRead{distantPast(), -1, testing::fullArticle(QStringLiteral("dangling"))});
    const FolderScan scan = scanLibraryFolder(folder(), cache);
    // The stale entry matches the unreadable details, as the cache rule says.
    EXPECT_EQ(ids(scan), QStringList{QStringLiteral("dangling")});
    // Without the cache entry the link has to be read, which fails, so no article comes back.
    EXPECT_TRUE(scanLibraryFolder(folder(), {}).articles.isEmpty());
}

// A large library is read by several threads: every article still comes
// back once, whole and in listing order, and the files that are no article
// are still passed over.
TEST_F(FolderScanTest, ReadsALargeFolderWhole)
{
    constexpr int kCount = 1200;
    for (int i = 0; i < kCount; ++i) {
        const QString id = QStringLiteral("a%1").arg(i);
        Article article = testing::fullArticle(id);
        article.title = QStringLiteral("Title %1").arg(i);
        // Bodies run from one line to seven: i = 6 gives seven, i = 7 gives one again. Together
        // with the numbers in the text, this would show results swapped or cut short between
        // threads.
        article.body = QStringLiteral("Body of %1.\n").repeated(1 + i % 7);
        ASSERT_TRUE(writeBytes(path(id + QStringLiteral(".md")), writeArticleFile(article).toUtf8()));
        // Puts twelve unreadable files among the good ones, at i = 0, 100 and so on up to 1100.
        if (i % 100 == 0) {
            ASSERT_TRUE(writeBytes(path(QStringLiteral("bad%1.md").arg(i)), QByteArray("---\ntitle: \"Caf\xe9\"\n---\n")));
        }
    }
    // Taken once all files are written and left unsorted, so that it gives the directory order the
    // scan is expected to keep.
    QStringList listed = QDir(folder()).entryList(QDir::Files, QDir::Unsorted);
    listed.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("bad")); });
    for (QString& name : listed)
        name.chop(3);

    const FolderScan scan = scanLibraryFolder(folder(), {});
    ASSERT_EQ(scan.articles.size(), kCount);
    EXPECT_EQ(scan.cache.size(), kCount);
    for (const Article& article : scan.articles) {
        // The id carries the number: "a57" gives 57, from which the expected title and body are
        // built again.
        const int i = article.id.mid(1).toInt();
        EXPECT_EQ(article.title, QStringLiteral("Title %1").arg(i));
        // The body was written with a newline at its end, and reading it back gives it without
        // one.
        EXPECT_EQ(article.body, QStringLiteral("Body of %1.\n").repeated(1 + i % 7).trimmed());
    }
    // The listing's own order, which the library sorts afterwards.
    EXPECT_EQ(ids(scan), listed);
}

} // namespace
} // namespace quillmar
