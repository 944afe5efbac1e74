/*
 * Checks the questions a library answers about its content: derived lists, lookups by id, address
 * and publication, the display name of a source, and the file behind an internal link. Most tests
 * fill a LibraryFolder, open a library over it and compare the answers with literal values. One
 * instead runs random changes and compares each lookup with a plain search of the list. The last
 * test covers the companion objects the library hands out, whose changes must reach listeners of
 * the library itself.
 */
#include "store/library.h"

#include "follows/state/follows.h"
#include "listening/state/listen_queue.h"
#include "platform/testing/ci.h"
#include "store/article_file.h"
#include "store/library_file_link.h"
#include "store/source_name.h"
#include "store/tests/support/article_fixtures.h"
#include "store/tests/support/library_fixtures.h"
#include "suggestions/state/daily.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::idsOf;
using testing::onMayDay;
using testing::plainArticle;

TEST(LibraryLookups, DerivedListsAndLookups)
{
    LibraryFolder folder;
    // Saved later than the next article but archived earlier. The expected order, yesterday before
    // last-week, therefore proves that the archive list goes by the time of archiving, not of
    // saving.
    Article lastWeek = plainArticle(QStringLiteral("last-week"), onMayDay(9));
    lastWeek.archivedAt = onMayDay(0).addDays(-7);
    Article yesterday = plainArticle(QStringLiteral("yesterday"), onMayDay(1));
    yesterday.archivedAt = onMayDay(0).addDays(-1);
    Article starred = plainArticle(QStringLiteral("starred"), onMayDay(5));
    starred.starred = true;
    starred.url = QUrl(QStringLiteral("https://www.Example.org/story/?utm=1#top"));
    for (const Article& a : {lastWeek, yesterday, starred})
        folder.put(a);
    auto library = folder.open();
    Article arriving = placeholderArticle(QStringLiteral("arriving"));
    arriving.savedAt = onMayDay(0);
    // Added through the library and not put in the folder, because a placeholder stands for an
    // article whose content is still to come.
    library->add(arriving);

    EXPECT_EQ(idsOf(library->archivedArticles()), (QStringList{"yesterday", "last-week"}));
    EXPECT_EQ(idsOf(library->starredArticles()), QStringList{"starred"});
    // Placeholders are not left out of the derived lists.
    EXPECT_EQ(idsOf(library->unarchivedArticles()), (QStringList{"starred", "arriving"}));

    EXPECT_EQ(library->article(QStringLiteral("starred"))->id, QStringLiteral("starred"));
    // An absent id is a legal question and gets an empty answer, just like an id nobody has.
    EXPECT_FALSE(library->article(std::nullopt));
    EXPECT_FALSE(library->article(QStringLiteral("missing")));
    EXPECT_FALSE(library->articleOrPreview(QStringLiteral("missing")));
    EXPECT_EQ(library->articleForURL(QUrl(QStringLiteral("https://example.org/story")))->id, QStringLiteral("starred"));
    EXPECT_FALSE(library->articleForURL(QUrl(QStringLiteral("https://example.org/other"))));
}

TEST(LibraryLookups, PublicationsMatchIgnoringCaseAndSkipArrivingPlaceholders)
{
    LibraryFolder folder;
    Article a = plainArticle(QStringLiteral("a"), onMayDay(2));
    a.site = QStringLiteral("The Paper");
    Article b = plainArticle(QStringLiteral("b"), onMayDay(1));
    // Other letter case, with blanks and a tab around it, yet the same publication as "The Paper".
    b.site = QStringLiteral("  the paper\t");
    folder.put(a);
    folder.put(b);
    auto library = folder.open();
    // The site matches, so it is being a placeholder that keeps it out of the result. The
    // unarchived list in the test above does include placeholders.
    Article arriving = placeholderArticle(QStringLiteral("c"));
    arriving.site = QStringLiteral("The Paper");
    library->add(arriving);
    EXPECT_EQ(idsOf(library->articlesOfPublication(QStringLiteral("the paper"))), (QStringList{"a", "b"}));
}

TEST(SourceName, NamesThePublicationByOneRule)
{
    struct Case {
        const char* name;
        const char* url;
        std::optional<QString> site;
        QString expected;
        const char* text = nullptr; // the address as the file wrote it, when not `url`
    };
    const std::vector<Case> cases = {
        {"a file kept in the library", "quillmar-file:Originals/book.pdf", QStringLiteral("Site"), "PDFs"},
        {"site trimmed of spaces and tabs", "https://example.org/", QStringLiteral(" \tAeon \t"), "Aeon"},
        {"site trimmed of other blanks", "https://example.org/", QStringLiteral("\u00a0Aeon\u2009"), "Aeon"},
        {"site of blanks falls through to the host", "https://www.aeon.co/x", QStringLiteral("   "), "aeon.co"},
        {"a line break is text", "https://example.org/", QStringLiteral("\n"), "\n"},
        {"host without www.", "https://www.example.org/a", std::nullopt, "example.org"},
        {"only one www. goes", "https://www.www.example.org/", std::nullopt, "www.example.org"},
        {"host of www. alone", "https://www./", std::nullopt, "Other"},
        {"no host", "mailto:someone@example.org", std::nullopt, "Other"},
        {"host in its own letter case", "https://www.Example.ORG/A", std::nullopt, "Example.ORG"},
        {"www. in capitals stays", "https://WWW.Example.org/a", std::nullopt, "WWW.Example.org"},
        {"user name and port around the host", "https://me@News.Example.org:8080/a", std::nullopt, "News.Example.org"},
        {"a site wins over the host", "https://WWW.Example.org/a", QStringLiteral("Site"), "Site"},
        {"text of another address is not read", "https://www.example.org/a", std::nullopt, "example.org",
         "https://Elsewhere.org/a"},
        {"made here, without text", "https://www.example.org/a", std::nullopt, "example.org", ""},
    };
    for (const Case& c : cases) {
        Article article;
        article.url = QUrl(QString::fromUtf8(c.url));
        // A null text means "same as url", while an empty string is passed on as it is and stands
        // for an article without address text. The two must not be confused.
        article.urlText = QString::fromUtf8(c.text ? c.text : c.url);
        article.site = c.site;
        EXPECT_EQ(sourceName(article), c.expected) << c.name;
    }
}

// Opens a library over a folder with one kept file and places another file in a second temporary
// folder outside it. That outside file really exists, so when a link to it is refused, the reason
// is its place and not its absence.
class LibraryFileURL : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = folder.open();
        // The expected paths are built by joining text to this root, so it has to be in clean form
        // for the comparison to hold.
        root = QDir::cleanPath(folder.path());
        folder.putBytes(QStringLiteral("Originals/2024-05-01-report.pdf"), "pdf");
        QFile outside(elsewhere.filePath(QStringLiteral("secret.txt")));
        outside.open(QIODevice::WriteOnly);
        outside.write("secret");
    }

    // An empty URL has no local file, so a refused link comes out as an empty string.
    QString resolve(const QString& link) const { return library->fileURL(QUrl(link)).toLocalFile(); }

    QTemporaryDir elsewhere;
    LibraryFolder folder;
    // Declared after the folder and therefore destroyed before it.
    std::unique_ptr<Library> library;
    QString root;
};

TEST_F(LibraryFileURL, ResolvesLinksInsideTheFolderOnly)
{
    // An address with another scheme is handed back unchanged.
    EXPECT_EQ(library->fileURL(QUrl(QStringLiteral("https://example.org/a.jpg"))),
              QUrl(QStringLiteral("https://example.org/a.jpg")));

    // Symbolic links inside the folder: one leading out, one staying in.
    QFile::link(elsewhere.path(), folder.file(QStringLiteral("Originals/out")));
    QFile::link(elsewhere.filePath(QStringLiteral("secret.txt")), folder.file(QStringLiteral("Originals/leak.jpg")));
    // The expected answer for this one is the path of the link itself, not that of the file it
    // leads to.
    QFile::link(folder.file(QStringLiteral("Originals/2024-05-01-report.pdf")), folder.file(QStringLiteral("Originals/alias.pdf")));
    // Refused, although a plain missing file is accepted: nothing shows that the target of a
    // dangling link lies inside the folder.
    QFile::link(QStringLiteral("/nonexistent/quillmar"), folder.file(QStringLiteral("Originals/dangling.jpg")));

    struct Case {
        const char* name;
        QString link;
        QString expected; // relative to the folder; empty for "no file"
    };
    // Decoding is all or nothing: one bad escape, %zz, leaves %25 undecoded as well. A ".."
    // between slashes is refused even where the path would end up inside again, while a..b.jpg is
    // an ordinary name. Encoded dots and slashes are judged after decoding, so %2E%2E and %2Fetc
    // fare no better than the plain forms.
    const std::vector<Case> cases = {
        {"a kept file", "quillmar-file:Originals/2024-05-01-report.pdf", "Originals/2024-05-01-report.pdf"},
        {"percent-decoded", "quillmar-file:Originals/a%20b.pdf", "Originals/a b.pdf"},
        {"non-ASCII decoded", "quillmar-file:Originals/caf%C3%A9.jpg", "Originals/café.jpg"},
        {"an invalid escape keeps the text", "quillmar-file:Originals/100%25%zz.jpg", "Originals/100%25%zz.jpg"},
        {"dots inside a name are fine", "quillmar-file:Originals/a..b.jpg", "Originals/a..b.jpg"},
        {"a file need not exist", "quillmar-file:Originals/missing.jpg", "Originals/missing.jpg"},
        {"a link that stays inside", "quillmar-file:Originals/alias.pdf", "Originals/alias.pdf"},
        {"climbing out", "quillmar-file:../secret.txt", ""},
        {"climbing out, encoded", "quillmar-file:%2E%2E/%2e%2e/etc/passwd", ""},
        {"climbing in the middle", "quillmar-file:Originals/../../secret.txt", ""},
        {"climbing and back", "quillmar-file:Originals/../Originals/a.jpg", ""},
        {"absolute", "quillmar-file:/etc/passwd", ""},
        {"absolute, encoded", "quillmar-file:%2Fetc%2Fpasswd", ""},
        {"with an authority", "quillmar-file://host/etc/passwd", ""},
        {"a NUL", "quillmar-file:Originals/a%00.jpg", ""},
        {"the folder itself", "quillmar-file:", ""},
        {"a dot", "quillmar-file:.", ""},
        {"through a link to outside", "quillmar-file:Originals/out/secret.txt", ""},
        {"a link to outside", "quillmar-file:Originals/leak.jpg", ""},
        {"a link that leads nowhere", "quillmar-file:Originals/dangling.jpg", ""},
    };
    for (const Case& c : cases) {
        const QString expected = c.expected.isEmpty() ? QString() : root + u'/' + c.expected;
        EXPECT_EQ(resolve(c.link), expected) << c.name;
    }
}

// A lookup by id answers the first article of that id in the list as it
// stands, whatever changed the list or moved its articles before.
TEST(LibraryLookups, ALookupByIdFollowsEveryChangeOfTheList)
{
    // Each seed gives a repeatable run, and the trace prints it, so a failure can be played again
    // with the same steps.
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 20261217})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        QRandomGenerator random(seed);
        LibraryFolder folder;
        QStringList pool;
        // Twelve ids but eight files, so four ids are unknown at the start and the steps also hit
        // articles that do not exist.
        for (int i = 0; i < 12; ++i)
            pool << QStringLiteral("article-%1").arg(i);
        for (int i = 0; i < 8; ++i)
            folder.put(plainArticle(pool.at(i), onMayDay(i)));
        auto library = folder.open();
        // An hour in milliseconds, far longer than the run, so no delayed write falls due on its
        // own between two steps.
        library->setWriteDelayForTesting(60 * 60 * 1000);

        auto someId = [&] { return pool.at(random.bounded(int(pool.size()))); };
        // The steps so far, printed on a failure to show which sequence led there.
        QStringList done;
        for (int step = 0; step < 60; ++step) {
            const QString id = someId();
            // bounded(10) gives 0 to 9, so the default branch is the number 9 and comes up as
            // often as any other.
            switch (random.bounded(10)) {
            case 0: // new, or the same id saved again at another time
                library->add(plainArticle(id, onMayDay(random.bounded(24), random.bounded(60)), QStringLiteral("Added")));
                done << QStringLiteral("add ") + id;
                break;
            case 1:
                library->rename(id, QStringLiteral("Renamed %1").arg(step));
                done << QStringLiteral("rename ") + id;
                break;
            case 2:
                library->toggleStar(id);
                done << QStringLiteral("star ") + id;
                break;
            case 3:
                library->deleteArticle(id);
                done << QStringLiteral("delete ") + id;
                break;
            case 4: {
                // Drawn independently, so the same id may appear twice and some may already be
                // gone; the call has to cope with both.
                const QStringList ids = {id, someId(), someId()};
                library->deleteArticles(ids);
                done << QStringLiteral("delete many ") + ids.join(u',');
                break;
            }
            case 5:
                // The step number makes the position differ each time, so a lookup that returned
                // an earlier state would be noticed.
                library->setProgress(id, QStringLiteral("%1:0").arg(step), random.generateDouble());
                done << QStringLiteral("progress ") + id;
                break;
            case 6:
                library->markFinished(id);
                done << QStringLiteral("finished ") + id;
                break;
            case 7:
                library->archive(id);
                done << QStringLiteral("archive ") + id;
                break;
            case 8:
                library->flushWrites();
                done << QStringLiteral("flush");
                break;
            default:
                // Another computer's article arrives, and the folder is read again.
                folder.put(plainArticle(id, onMayDay(random.bounded(24)), QStringLiteral("From elsewhere")));
                library->loadNow();
                done << QStringLiteral("load with ") + id;
                break;
            }
            // Taken afresh after each step. The plain search below is the model: slow but
            // independent of how the library finds an id.
            const QList<Article> articles = library->articles();
            for (const QString& wanted : std::as_const(pool)) {
                const auto first = std::find_if(articles.cbegin(), articles.cend(), [&](const Article& a) { return a.id == wanted; });
                const std::optional<Article> found = library->article(wanted);
                // Has to be an ASSERT: once both sides agree on presence, a found article
                // guarantees that the iterator used below is not the end.
                ASSERT_EQ(found.has_value(), first != articles.cend()) << wanted.toStdString() << " after " << done.join(QStringLiteral("; ")).toStdString();
                if (!found)
                    continue;
                // Comparing the id alone would prove little. Title, time, star, progress and
                // archive time reveal a lookup that answers with an outdated copy or with a second
                // article of the same id.
                EXPECT_EQ(found->title, first->title) << wanted.toStdString() << " after " << done.join(QStringLiteral("; ")).toStdString();
                EXPECT_EQ(found->savedAt, first->savedAt) << wanted.toStdString();
                EXPECT_EQ(found->starred, first->starred) << wanted.toStdString();
                EXPECT_EQ(found->progress, first->progress) << wanted.toStdString();
                EXPECT_EQ(found->archivedAt, first->archivedAt) << wanted.toStdString();
            }
        }
        library->applicationWillTerminate();
    }
}

// Returns nothing instead of a partial result: for an escape cut short, for a digit that is not
// hexadecimal, and for bytes that are not UTF-8, where FF cannot occur.
TEST(LibraryFileLink, StrictPercentDecoding)
{
    EXPECT_EQ(detail::strictPercentDecode(QStringLiteral("a%20b")), QStringLiteral("a b"));
    EXPECT_FALSE(detail::strictPercentDecode(QStringLiteral("a%2")));
    EXPECT_FALSE(detail::strictPercentDecode(QStringLiteral("a%g0")));
    EXPECT_FALSE(detail::strictPercentDecode(QStringLiteral("a%FF"))); // not UTF-8
}

TEST(LibraryCompanions, AreMadeOnFirstUseAndPassTheirChangesOn)
{
    LibraryFolder folder;
    auto library = folder.open();
    // Comparing addresses shows that repeated calls return the same object, so state and
    // connections made on it last.
    EXPECT_EQ(&library->follows(), &library->follows());
    EXPECT_EQ(&library->daily(), &library->daily());
    EXPECT_EQ(&library->queue(), &library->queue());

    // Written behind the back of the queue, which already exists by now, so the new content must
    // be read by an explicit reload.
    folder.putBytes(QStringLiteral("queue.json"), "[\"a\",\"b\"]");
    int changes = 0;
    QObject::connect(library.get(), &Library::changed, [&] { ++changes; });
    library->queue().reloadFromFile();
    EXPECT_EQ(library->queue().ids(), (QStringList{"a", "b"}));
    // One signal for the reload and one more for the removal: a change in the queue is passed on
    // exactly once by the library.
    EXPECT_EQ(changes, 1);
    library->queue().remove(QStringLiteral("a"));
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace quillmar
