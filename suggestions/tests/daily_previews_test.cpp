/*
 * Checks the life of a preview: fetched from a page source, cached as a file, restored by a later
 * run, and at last kept as an article or pruned. The fixture opens a library on a test folder,
 * sends the cache to a temporary directory and answers page loads from a FakePageSource that logs
 * what it was asked. Tests put items on the shelf, fetch or load their previews, and compare the
 * library, the shelf and the cache folder. A restart stands for the next run: previews in memory
 * are gone, while the files remain. Several tests clear the log of asked pages first, so that it
 * shows the loads of the step under test.
 */
#include "suggestions/daily_previews.h"

#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/article_file.h"
#include "store/library.h"
#include "follows/state/follows.h"
#include "suggestions/daily_pick.h"
#include "suggestions/daily_shelf.h"
#include "suggestions/state/daily.h"
#include "suggestions/text_vectors.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakePageSource;

// The address on the shelf and the one its page reports after a redirect. Their hosts differ, so
// no tidying of the address can make them match; the link between them has to be remembered.
const QUrl Asked(QStringLiteral("https://a.example.net/story"));
const QUrl Moved(QStringLiteral("https://b.example.org/2026/the-story"));

// Everything but the address is fixed, so a test can build an equal item again and compare whole
// shelf lists.
DailyRead read(const QUrl& url)
{
    DailyRead r;
    r.url = url;
    r.title = QStringLiteral("The story");
    r.site = QStringLiteral("A");
    r.summary = QStringLiteral("What it says");
    r.why = QStringLiteral("via B");
    return r;
}

class DailyPreviewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCache = qgetenv("XDG_CACHE_HOME");
        // Set before the library is opened and before any preview is written, so that cache files
        // land in the test's own directory.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        Defaults::shared().setValue(QStringLiteral("dailyReadsTry"), true);
        library = folder.open();
    }
    void TearDown() override
    {
        // Takes back the setting made in SetUp, which would otherwise stay in the shared defaults
        // for the next test in this process.
        Defaults::shared().resetForTesting();
        qputenv("XDG_CACHE_HOME", oldCache);
    }

    // Today's shelf with these items, saved and shown.
    void shelve(const QList<QUrl>& urls)
    {
        // The order matters. Loading comes first, so it can't replace the state set below; saving
        // lets a restarted library read the shelf back; publishing comes last, as it shows the
        // items and may start a preparation.
        library->daily().load();
        DailyState state;
        // Stamped with the current day, so the state counts as today's shelf.
        state.day = dailyDay();
        for (const QUrl& url : urls)
            state.items.append(read(url));
        library->daily().setState(state);
        library->daily().save();
        library->daily().publish();
    }
    std::optional<Article> fetch(const QUrl& url) { return QCoro::waitFor(fetchPreview(*library, url, pages)); }
    void load(const QList<QUrl>& urls) { QCoro::waitFor(loadPreviews(*library, urls, pages)); }
    QStringList cacheFiles() const
    {
        // Sorted by name, so that a whole listing can be compared with an expected list.
        return QDir(previewCacheFolder()).entryList(QDir::Files, QDir::Name);
    }
    // A later run: a new library on the same folder, with no previews.
    void restart() { library = folder.open(); }

    FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    QTemporaryDir cache;
    QByteArray oldCache;
    testing::LibraryFolder folder;
    // Declared after folder, so it is destroyed before the folder it was opened from.
    std::unique_ptr<Library> library;
    FakePageSource pages;
};

TEST_F(DailyPreviewsTest, FetchMakesACachedPreviewWithAStableID)
{
    // The stray spaces and line breaks here are there to be trimmed. The title, site, excerpt and
    // body checked below come without them.
    Extracted record = testing::page(QStringLiteral("  The story \n"), QStringLiteral("\nOne two three.\n"));
    record.siteName = QStringLiteral(" A paper ");
    record.excerpt = QStringLiteral(" Short. ");
    record.publishedTime = QStringLiteral("2026-12-01T08:00:00Z");
    pages.answer(Asked, record);
    pages.answer(QUrl(QStringLiteral("https://untitled.example.net/")), testing::page(QString(), QStringLiteral("x")));
    QSignalSpy announced(library.get(), &Library::changed);

    const std::optional<Article> preview = fetch(Asked);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->id, previewID(Asked));
    EXPECT_EQ(previewID(QUrl(QStringLiteral("https://www.A.example.net/story"))), preview->id) << "by URL key";
    // Spells out the formula on purpose. The cache file is named after the id, so a hash that
    // changed between runs would leave earlier files unmatched.
    EXPECT_EQ(preview->id, QStringLiteral("preview-") + QString::number(stableWordHash(articleURLKey(Asked))));
    EXPECT_EQ(preview->title, QStringLiteral("The story"));
    EXPECT_EQ(preview->site, QStringLiteral("A paper"));
    EXPECT_EQ(preview->excerpt, QStringLiteral("Short."));
    EXPECT_EQ(preview->body, QStringLiteral("One two three."));
    EXPECT_EQ(preview->wordCount, 3);
    EXPECT_EQ(preview->savedAt, Clock::now());
    EXPECT_EQ(preview->publishedAt, QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(library->previews().contains(preview->id));
    EXPECT_TRUE(library->articles().isEmpty()) << "a preview never joins the library";
    EXPECT_GE(announced.size(), 1);
    EXPECT_EQ(cacheFiles(), QStringList{preview->id + QStringLiteral(".md")});

    // A page with an empty title takes the host of its address as its title.
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://untitled.example.net/")))->title, QStringLiteral("untitled.example.net"));

    // Asked again: the preview, without another extraction.
    pages.asked.clear();
    EXPECT_EQ(fetch(Asked)->id, preview->id);
    EXPECT_TRUE(pages.asked.isEmpty());

    // A failure stores nothing.
    EXPECT_FALSE(fetch(QUrl(QStringLiteral("https://c.example.net/broken"))));
    // The two are the story and the untitled page; the failed fetch has added nothing.
    EXPECT_EQ(library->previews().size(), 2);
}

TEST_F(DailyPreviewsTest, AnAddressInTheLibraryIsAnsweredWithoutAPreview)
{
    Article saved = testing::webArticle(QStringLiteral("2025-05-01-story"), Asked, QStringLiteral("Saved text"));
    folder.put(saved);
    // Opened again so that the library sees the article just put in its folder.
    restart();
    const std::optional<Article> answer = fetch(QUrl(QStringLiteral("https://www.A.example.net/story/")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, saved.id);
    EXPECT_TRUE(library->previews().isEmpty());
    EXPECT_TRUE(pages.asked.isEmpty());
}

TEST_F(DailyPreviewsTest, NothingOnThisMachineOrItsNetworkIsLoaded)
{
    const char* local[] = {
        "http://localhost/x", "http://app.localhost/x", "http://printer.local/x", "http://db.internal/x",
        "http://intranet/x", "http://intranet./x", "http://127.0.0.1/x", "http://2130706433/x", "http://127.1/x",
        "http://0x7f.1/x", "http://10.1.2.3/x", "http://192.168.0.1/x", "http://169.254.1.1/x", "http://[::1]/x",
        "http://[fd00::1]/x", "http://0.0.0.0/x", "file:///etc/passwd",
    };
    for (const char* address : local) {
        const QUrl url(QString::fromLatin1(address));
        // The source has an answer ready for the address, so a fetch that got through would
        // succeed. An empty result therefore means that the address itself was refused.
        pages.answer(url, testing::page(QStringLiteral("Inside"), QStringLiteral("secret")));
        EXPECT_FALSE(fetch(url)) << address;
    }
    // The refusal has to come before the page source is asked, not after the page has been loaded.
    EXPECT_TRUE(pages.asked.isEmpty());

    // The test's own server address, admitted by name.
    const QUrl server(QStringLiteral("http://127.0.0.1:8080/page"));
    pages.answer(server, testing::page(QStringLiteral("Served"), QStringLiteral("text")));
    // Looks at the host alone, so the port in the server's address makes no difference.
    const auto admitOwn = [](const QUrl& url) { return url.host() == u"127.0.0.1"; };
    EXPECT_TRUE(QCoro::waitFor(fetchPreview(*library, server, pages, admitOwn)));

    // Nor a source the user follows on their own network: the shelf reads
    // for no follow.
    FollowState followed;
    followed.source = QUrl(QStringLiteral("http://blog.local/"));
    followed.feed = QUrl(QStringLiteral("http://blog.local/feed"));
    library->follows().setState(followKey(QStringLiteral("Home blog")), followed);
    // The admitted server above has already been asked for, so the test compares with this count
    // and not with zero.
    const qsizetype asked = pages.asked.size();
    for (const char* address : {"http://blog.local/post", "http://BLOG.local/feed", "http://blog.local:8080/x"}) {
        const QUrl url(QString::fromLatin1(address));
        pages.answer(url, testing::page(QStringLiteral("Post"), QStringLiteral("text")));
        EXPECT_FALSE(fetch(url)) << address;
        // The address test used for the shelf has to give the same refusal as the fetch, whatever
        // the case of the host or the port.
        EXPECT_FALSE(dailyAddressTest(*library)(url)) << address;
    }
    EXPECT_EQ(pages.asked.size(), asked);
}

TEST_F(DailyPreviewsTest, LoadingRestoresWantedFilesPrunesTheRestAndFetchesWhatIsMissing)
{
    const QUrl wanted(QStringLiteral("https://w.example.net/wanted"));
    const QUrl missing(QStringLiteral("https://m.example.net/missing"));
    const QUrl old(QStringLiteral("https://o.example.net/yesterday"));
    const QUrl saved(QStringLiteral("https://s.example.net/saved"));
    for (const QUrl& url : {wanted, old, saved, missing})
        pages.answer(url, testing::page(url.path(), QStringLiteral("Body of ") + url.toString()));
    // Gives three of the four a cache file. The fourth is left out, so that loading has one page
    // to fetch.
    for (const QUrl& url : {wanted, old, saved})
        fetch(url);
    folder.put(testing::webArticle(QStringLiteral("2025-05-01-saved"), saved, QStringLiteral("Saved")));
    const QString folderPath = previewCacheFolder();
    // One file is readable but holds no article, and the next is not valid UTF-8. Both carry a
    // preview's name, so loading has to get past them and delete them. The text file is not named
    // like a preview and has to stay.
    writeFileAtomically(folderPath + QStringLiteral("/preview-1.md"), "no article here");
    writeFileAtomically(folderPath + QStringLiteral("/preview-2.md"), "\xff\xfe broken");
    writeFileAtomically(folderPath + QStringLiteral("/notes.txt"), "left alone");
    restart();
    // Forgets the three loads made while setting up, so that the log shows what load() asks for by
    // itself.
    pages.asked.clear();

    load({wanted, saved, missing});
    EXPECT_EQ(pages.asked, QList<QUrl>{missing}) << "the cached one without a page load; the saved one not at all";
    EXPECT_TRUE(library->previews().contains(previewID(wanted)));
    EXPECT_TRUE(library->previews().contains(previewID(missing)));
    EXPECT_FALSE(library->previews().contains(previewID(saved)));
    QStringList expected{QStringLiteral("notes.txt"), previewID(missing) + QStringLiteral(".md"),
                         previewID(wanted) + QStringLiteral(".md")};
    // The names contain hashes, so their order can't be written down in advance. Sorting matches
    // the order of cacheFiles().
    expected.sort();
    EXPECT_EQ(cacheFiles(), expected) << cacheFiles().join(u' ').toStdString();
}

// A page that reports another address than the one asked for (a redirect)
// is still found by the item that asked, in this run and the next.
TEST_F(DailyPreviewsTest, AMovedPageIsFoundKeptAndPraisedUnderItsShelfAddress)
{
    Extracted record = testing::page(QStringLiteral("The story"), QStringLiteral("Words of it."));
    // The page reports this address, while the source still answers under the one asked for.
    record.url = Moved.toString();
    pages.answer(Asked, record);
    shelve({Asked});
    load({Asked});
    ASSERT_EQ(pages.asked.size(), 1);
    const std::optional<Article> preview = findPreview(*library, Asked);
    ASSERT_TRUE(preview);
    // The preview carries the address the page reported, yet it is found under either one.
    EXPECT_EQ(preview->url, Moved);
    EXPECT_EQ(findPreview(*library, Moved)->id, preview->id);

    // The next run restores it from the cache instead of loading it again.
    restart();
    // The shelf has to be read back first in the new run. The saved item holds the address that
    // was asked for, and the preview is looked up by it.
    library->daily().load();
    load({Asked});
    // Still the one load from the first run, so the preview came from its cache file.
    EXPECT_EQ(pages.asked.size(), 1);
    EXPECT_EQ(findPreview(*library, Asked)->id, preview->id);

    // The reader praises it, and asks, under the item's address.
    EXPECT_EQ(shelfAddress(*library, *preview), Asked);
    QSignalSpy stateSpy(&library->daily(), &Daily::stateChanged);
    praiseDaily(*library, shelfAddress(*library, *preview));
    EXPECT_EQ(stateSpy.size(), 1);
    EXPECT_TRUE(isPraised(*library, *preview));
    // Praise is stored under the key of the shelf's address, not of the moved one, so it goes with
    // the item on the shelf.
    EXPECT_EQ(library->daily().state().praisedURLs, QStringList{articleURLKey(Asked)});

    // Kept from the reader: saved, the item gone from the shelf.
    const std::optional<Article> kept = keepFromReader(*library, preview->id);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->id.startsWith(u"preview-"));
    EXPECT_EQ(kept->url, Moved);
    EXPECT_TRUE(library->daily().items().isEmpty());
    // Both the items shown and the stored state have to lose the item. If the state still held it,
    // it would be there again on the next publish.
    EXPECT_TRUE(library->daily().state().items.isEmpty());
    EXPECT_TRUE(library->previews().isEmpty());
    EXPECT_TRUE(library->article(kept->id));
}

TEST_F(DailyPreviewsTest, KeepFromTheShelfSavesAndDropsTheItem)
{
    Extracted record = testing::page(QStringLiteral("The story"), QStringLiteral("Words of it."));
    record.url = Moved.toString();
    pages.answer(Asked, record);
    const QUrl other(QStringLiteral("https://c.example.net/other"));
    shelve({Asked, other});

    EXPECT_FALSE(keepDaily(*library, other)) << "no preview yet: nothing changes";
    EXPECT_EQ(library->daily().items().size(), 2);

    fetch(Asked);
    const std::optional<Article> kept = keepDaily(*library, Asked);
    ASSERT_TRUE(kept);
    EXPECT_EQ(library->article(kept->id)->url, Moved);
    // Keeping one item leaves the other as it was, compared field by field and not by address
    // alone.
    EXPECT_EQ(library->daily().items(), QList<DailyRead>{read(other)});
    EXPECT_TRUE(library->previews().isEmpty());

    // The next preparation, of what the shelf still shows, deletes the kept
    // preview's cache file (its item is gone) and fetches only the other.
    pages.asked.clear();
    load({other});
    EXPECT_EQ(pages.asked, QList<QUrl>{other});
    // No answer was set up for the other address, so its fetch fails and writes no file. The
    // folder is then empty only if the kept preview's file was deleted too.
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(DailyPreviewsTest, KeepingEdgeCases)
{
    pages.answer(Asked, testing::page(QStringLiteral("Same title"), QStringLiteral("Words.")));
    const QString previewId = fetch(Asked)->id;

    // An id that is no preview answers the library's article, or none.
    EXPECT_FALSE(keepPreview(*library, QStringLiteral("preview-404")));

    // The title and day of an article already saved: the next free id.
    Article taken = testing::webArticle(library->makeArticleID(QStringLiteral("Same title"), Clock::now()),
                                        QUrl(QStringLiteral("https://elsewhere.example.net/")), QStringLiteral("x"));
    library->add(taken);
    const std::optional<Article> kept = keepPreview(*library, previewId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, taken.id + QStringLiteral("-2"));
    // Keeping an id that already belongs to an article gives that article back, so asking twice
    // makes no second copy.
    EXPECT_EQ(keepPreview(*library, kept->id)->id, kept->id);

    // Saved meanwhile: the saved article, and the preview only dropped.
    const QUrl second(QStringLiteral("https://d.example.net/second"));
    pages.answer(second, testing::page(QStringLiteral("Second"), QStringLiteral("Words.")));
    const QString secondId = fetch(second)->id;
    // Added after the preview was fetched, so the address is now both saved and previewed when it
    // is kept.
    library->add(testing::webArticle(QStringLiteral("2025-05-01-second"), second, QStringLiteral("Saved first")));
    const int count = library->articles().size();
    EXPECT_EQ(keepPreview(*library, secondId)->id, QStringLiteral("2025-05-01-second"));
    EXPECT_EQ(library->articles().size(), count);
    EXPECT_FALSE(library->previews().contains(secondId));
}

TEST_F(DailyPreviewsTest, OnePreparationAtATime)
{
    const QUrl other(QStringLiteral("https://c.example.net/other"));
    pages.answer(Asked, testing::page(QStringLiteral("One"), QStringLiteral("Words.")));
    pages.answer(other, testing::page(QStringLiteral("Two"), QStringLiteral("Words.")));
    // Slows the answers down, so that the first preparation is still running when the second
    // publish comes.
    pages.delayMs = 20;
    int started = 0;
    // Counts the starts and passes the work on. The count and the page source are borrowed by
    // reference, so the test has to wait for the preparation to end before it returns.
    library->daily().setPreparation([&](QList<QUrl> addresses) {
        ++started;
        startPreparation(*library, std::move(addresses), pages);
    });
    shelve({Asked, other});
    EXPECT_TRUE(library->daily().preparing());
    library->daily().publish();
    EXPECT_EQ(started, 1) << "a publish while preparing starts nothing";
    ASSERT_TRUE(testing::waitUntil([&] { return !library->daily().preparing(); }));
    // The addresses are asked for once each, in the order of the shelf, so the second publish has
    // neither repeated nor broken off the work.
    EXPECT_EQ(pages.asked, (QList<QUrl>{Asked, other}));
    EXPECT_EQ(library->previews().size(), 2);
}

} // namespace
} // namespace quillmar
