/*
 * Runs the import queue against a fake page source and a library opened from a test folder.
 * startImport writes the wanted links to import.json, the saver given to setImportSaver fetches
 * them in pairs, and the library reports progress while the file shrinks and finally goes away.
 * resumeImport takes up whatever the file still holds. Saving goes on after startImport returns,
 * so a test has to wait with finished() before it looks at articles. The last two tests need no
 * library and check applyImportItem and the JSON form of the queue.
 */
#include "imports/import_queue.h"

#include "platform/clock.h"
#include "saving/save_link.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/library.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>

namespace quillmar {
namespace {

using testing::FakePageSource;
using testing::LibraryFolder;
using testing::waitUntil;

// The fixture answers links 1 to 9. Any other number, such as 20, is a page the source does not
// know.
QUrl link(int n)
{
    return QUrl(QStringLiteral("https://tides.example.com/%1").arg(n));
}

ImportItem itemFor(const QUrl& url)
{
    ImportItem item;
    item.url = url;
    return item;
}

QList<ImportItem> itemsFor(std::initializer_list<int> numbers)
{
    QList<ImportItem> items;
    for (int n : numbers)
        items << itemFor(link(n));
    return items;
}

// What the queue file holds: its number of links, or -1 when it is gone.
int queuedInFile(const LibraryFolder& folder)
{
    if (!folder.has(QStringLiteral("import.json")))
        return -1;
    const auto items = decodeImportItems(folder.bytes(QStringLiteral("import.json")));
    // -2 marks a file that is there but does not decode, which keeps it apart from an empty queue
    // (0) and a missing file (-1).
    return items ? int(items->size()) : -2;
}

class ImportQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = folder.open();
        useSource(*library);
        for (int n = 1; n <= 9; ++n)
            source.answer(link(n), testing::page(QStringLiteral("Tide %1").arg(n), testing::words(30)));
        // Every save waits a turn of the event loop, as real pages do.
        source.delayMs = 1;
    }

    // Takes the library as an argument because a saver belongs to one Library object: a test that
    // opens the folder again must call this again before resuming.
    void useSource(Library& target)
    {
        setImportSaver(target, [this](Library& l, QUrl address) {
            return saveLink(l, std::move(address), false, std::nullopt, source);
        });
    }

    // Hands back waitUntil's result. The tests assert it, since checks on a half-finished run
    // would mean nothing.
    bool finished() { return waitUntil([&] { return !importRunning(*library); }); }

    LibraryFolder folder;
    std::unique_ptr<Library> library;
    FakePageSource source;
};

TEST_F(ImportQueueTest, FiveLinksGoTwoAtATimeWithTheFileShrinkingEachPair)
{
    QList<std::pair<std::optional<ImportProgress>, int>> seen;
    // The signal can come more than once with the same progress, so only the first one for each
    // value is kept. The file is read at that same moment, which shows that it was already
    // shortened when the new progress was announced.
    QObject::connect(library.get(), &Library::changed, [&] {
        const auto now = std::make_pair(library->importing(), queuedInFile(folder));
        if (seen.isEmpty() || seen.last().first != now.first)
            seen.append(now);
    });
    startImport(*library, itemsFor({1, 2, 3, 4, 5}));
    ASSERT_TRUE(finished());

    using P = ImportProgress;
    // Five links go as 2 + 2 + 1, so the file holds 5, 3, 1 and then 0 links. The empty queue is
    // still a file at {5, 5}; only when progress is cleared is it gone (-1).
    const QList<std::pair<std::optional<ImportProgress>, int>> expected{
        {P{0, 5}, 5}, {P{2, 5}, 3}, {P{4, 5}, 1}, {P{5, 5}, 0}, {std::nullopt, -1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(library->articles().size(), 5);
    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_EQ(importDone(*library), 0);
    EXPECT_EQ(importTotal(*library), 0);
}

TEST_F(ImportQueueTest, KnownAndRepeatedLinksAreQueuedOnce)
{
    // Makes link 1 a known article before the real list arrives.
    startImport(*library, itemsFor({1}));
    ASSERT_TRUE(finished());

    // Eight addresses: one already saved, six spellings of link 2 that differ in www, slash,
    // query, fragment or case, and link 3. Two links remain, and link 2 keeps the spelling that
    // came first.
    QList<ImportItem> items;
    for (const char* address : {"https://tides.example.com/1", "https://tides.example.com/2",
                                "https://www.tides.example.com/2", "https://tides.example.com/2/",
                                "https://tides.example.com/2?ref=list", "https://tides.example.com/2#top",
                                "HTTPS://TIDES.EXAMPLE.COM/2", "https://tides.example.com/3"})
        items << itemFor(QUrl(QString::fromLatin1(address)));
    startImport(*library, items);
    // Read without waiting: the file must be complete when startImport returns, before a link is
    // saved.
    EXPECT_EQ(decodeImportItems(folder.bytes(QStringLiteral("import.json"))),
              std::optional(itemsFor({2, 3})));
    // The total counts what was queued, 2, not the 8 that were passed in.
    EXPECT_EQ(library->importing(), (ImportProgress{0, 2}));
    ASSERT_TRUE(finished());
    EXPECT_EQ(library->articles().size(), 3);

    // All known: an empty queue is written, nothing runs, nothing is shown.
    startImport(*library, itemsFor({1, 2, 3}));
    EXPECT_EQ(folder.bytes(QStringLiteral("import.json")), QByteArray("[]"));
    EXPECT_FALSE(importRunning(*library));
    EXPECT_EQ(library->importing(), std::nullopt);
}

TEST_F(ImportQueueTest, AFailedLinkLeavesNoRowTheRunGoesOnAndOnlyItIsQueuedAgain)
{
    // The page source knows no page 20: its save fails.
    startImport(*library, itemsFor({1, 20, 3}));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_EQ(library->articles().size(), 2);

    // Without this the requests of the first run would still be in the list compared below.
    source.asked.clear();
    startImport(*library, itemsFor({1, 20, 3}));
    // Links 1 and 3 are articles by now and drop out. A failed link leaves nothing behind that
    // would make it known, so it alone is tried again.
    EXPECT_EQ(decodeImportItems(folder.bytes(QStringLiteral("import.json"))), std::optional(itemsFor({20})));
    ASSERT_TRUE(finished());
    EXPECT_EQ(source.asked, QList<QUrl>{link(20)});
    EXPECT_TRUE(library->pending().isEmpty());
}

TEST_F(ImportQueueTest, LinksImportedDuringARunAreTakenUpByIt)
{
    // The second list arrives while the first pair is being saved.
    bool first = true;
    // This saver calls startImport from inside a save, so the queue grows while its first pair is
    // still under way. It captures locals by reference, which is why the test must wait for the
    // run to end.
    setImportSaver(*library, [&](Library& l, QUrl address) -> QCoro::Task<std::optional<Article>> {
        if (first) {
            // Cleared before the nested calls, so that only the very first save adds to the list.
            first = false;
            startImport(l, itemsFor({3, 4, 5}));
            // The same list again while it runs adds nothing and starts nothing.
            startImport(l, itemsFor({1, 2, 3, 4, 5}));
        }
        co_return co_await saveLink(l, address, false, std::nullopt, source);
    });
    QList<std::optional<ImportProgress>> seen;
    QObject::connect(library.get(), &Library::changed, [&] {
        if (seen.isEmpty() || seen.last() != library->importing())
            seen.append(library->importing());
    });
    startImport(*library, itemsFor({1, 2, 3}));
    ASSERT_TRUE(finished());

    using P = ImportProgress;
    // Link 3 is already queued, so only 4 and 5 are new and the total goes from 3 to 5 while the
    // done count stays at 0. From there the pairs go on as in a single run.
    EXPECT_EQ(seen, (QList<std::optional<ImportProgress>>{P{0, 3}, P{0, 5}, P{2, 5}, P{4, 5}, P{5, 5}, std::nullopt}));
    EXPECT_EQ(library->articles().size(), 5);
    // Five requests for five links: being named in several lists does not make a link load twice.
    EXPECT_EQ(source.asked.size(), 5);
    EXPECT_FALSE(folder.has(QStringLiteral("import.json")));
}

TEST_F(ImportQueueTest, AnImportCutShortGoesOnAtTheNextStart)
{
    // The second pair never finishes before the "quit".
    QPointer<Library> first(library.get());
    setImportSaver(*library, [&](Library& l, QUrl address) -> QCoro::Task<std::optional<Article>> {
        QPointer<Library> alive(&l);
        // The loop below watches the library through this pointer, so links 3 and 4 hang for as
        // long as it lives and the coroutines can still end afterwards. Past the loop l is
        // dangling and must not be used.
        if (address == link(3) || address == link(4)) {
            while (alive)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return std::nullopt;
        }
        co_return co_await saveLink(l, address, false, std::nullopt, source);
    });
    startImport(*library, itemsFor({1, 2, 3, 4}));
    ASSERT_TRUE(waitUntil([&] { return library->importing() == ImportProgress{2, 4}; }));
    // A pair leaves the file only after it is done. Links 3 and 4 are being saved here and are
    // still listed, so a quit at this point loses neither.
    EXPECT_EQ(decodeImportItems(folder.bytes(QStringLiteral("import.json"))), std::optional(itemsFor({3, 4})));
    library.reset();
    // The folder is opened a second time only after the first library is gone.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

    library = folder.open();
    // The new library has to get its saver before resumeImport starts the run.
    useSource(*library);
    resumeImport(*library);
    // Progress starts afresh with what the file still holds: {0, 2}, not {2, 4}.
    EXPECT_EQ(library->importing(), (ImportProgress{0, 2}));
    ASSERT_TRUE(finished());
    EXPECT_EQ(library->articles().size(), 4);
    EXPECT_FALSE(folder.has(QStringLiteral("import.json")));
    EXPECT_EQ(library->importing(), std::nullopt);

    // Nothing left: resuming starts nothing.
    resumeImport(*library);
    EXPECT_FALSE(importRunning(*library));
}

TEST_F(ImportQueueTest, AQueueFileThatDoesNotDecodeIsAnEmptyQueue)
{
    // The element has no archived and no starred value, which the decoder requires, so the whole
    // file is refused.
    folder.putBytes(QStringLiteral("import.json"), "[{\"url\": \"https://tides.example.com/9\"}]");
    resumeImport(*library);
    EXPECT_FALSE(importRunning(*library));
    EXPECT_EQ(library->importing(), std::nullopt);

    startImport(*library, itemsFor({1}));
    // Only link 1 is queued; link 9 is not carried over from the refused file.
    EXPECT_EQ(decodeImportItems(folder.bytes(QStringLiteral("import.json"))), std::optional(itemsFor({1})));
    ASSERT_TRUE(finished());
}

TEST_F(ImportQueueTest, TheListsStateIsLaidOntoTheSavedArticle)
{
    const QDateTime yearAgo(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    ImportItem archived = itemFor(link(1));
    // This one date becomes the saved, the archived and the read date of the article.
    archived.date = yearAgo;
    archived.archived = true;
    archived.starred = true;
    archived.title = QStringLiteral("From the list");
    startImport(*library, {archived});
    ASSERT_TRUE(finished());
    const auto article = library->articleForURL(link(1));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->savedAt, yearAgo);
    EXPECT_EQ(article->archivedAt, yearAgo);
    EXPECT_EQ(article->readAt, yearAgo);
    EXPECT_EQ(article->progress, 1.0);
    EXPECT_TRUE(article->starred);
    EXPECT_EQ(article->title, QStringLiteral("Tide 1")); // its own title stays
    // The file is checked too, since the state is laid on after the page was saved and must be
    // written again.
    const auto onDisk = testing::fileArticle(folder, article->id);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->archivedAt, yearAgo);
}

TEST(ApplyImportItem, Rules)
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    const QDateTime then(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const QDateTime saved(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC);
    // Sets what counts as the present moment, which the row without a date expects back as its
    // archive date.
    FakeClock clock(now);
    Article base;
    base.id = QStringLiteral("a");
    base.url = QUrl(QStringLiteral("https://www.tides.example.com/a"));
    // The address's host without www, which is treated as no real title, so a title from the list
    // may replace it.
    base.title = QStringLiteral("tides.example.com");
    base.savedAt = saved;

    // given changes a fresh article and item, applyImportItem runs on them, and check looks at the
    // article that results.
    struct Case {
        const char* why;
        std::function<void(Article&, ImportItem&)> given;
        std::function<void(const Article&)> check;
    };
    const Case cases[] = {
        {"archived without a date: now; saved date stays",
         [](Article&, ImportItem& i) { i.archived = true; },
         [&](const Article& a) {
             EXPECT_EQ(a.archivedAt, now);
             EXPECT_EQ(a.readAt, now);
             EXPECT_EQ(a.savedAt, saved);
             EXPECT_EQ(a.progress, 1.0);
         }},
        {"already archived keeps its dates and progress",
         [&](Article& a, ImportItem& i) {
             // An archived article is not archived a second time, so its progress stays 0.5 and
             // its read date empty. The item's date still replaces savedAt.
             a.archivedAt = saved;
             a.progress = 0.5;
             i.archived = true;
             i.date = then;
         },
         [&](const Article& a) {
             EXPECT_EQ(a.archivedAt, saved);
             EXPECT_EQ(a.readAt, std::nullopt);
             EXPECT_EQ(a.progress, 0.5);
             EXPECT_EQ(a.savedAt, then);
         }},
        {"read article keeps its read date", [&](Article& a, ImportItem& i) { a.readAt = saved; i.archived = true; },
         [&](const Article& a) { EXPECT_EQ(a.readAt, saved); }},
        {"a star is never cleared", [](Article& a, ImportItem&) { a.starred = true; },
         [](const Article& a) { EXPECT_TRUE(a.starred); }},
        {"host title without www takes the list's", [](Article&, ImportItem& i) { i.title = QStringLiteral("Tides"); },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("Tides")); }},
        {"empty title takes the list's",
         [](Article& a, ImportItem& i) {
             a.title.clear();
             i.title = QStringLiteral("Tides");
         },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("Tides")); }},
        {"host with www stays",
         [](Article& a, ImportItem& i) {
             a.title = QStringLiteral("www.tides.example.com");
             i.title = QStringLiteral("Tides");
         },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("www.tides.example.com")); }},
        {"own title stays",
         [](Article& a, ImportItem& i) {
             a.title = QStringLiteral("On Tides");
             i.title = QStringLiteral("Tides");
         },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("On Tides")); }},
        {"empty list title changes nothing", [](Article&, ImportItem& i) { i.title = QString(); },
         [](const Article& a) { EXPECT_EQ(a.title, QStringLiteral("tides.example.com")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Article article = base;
        ImportItem item = itemFor(base.url);
        c.given(article, item);
        applyImportItem(article, item);
        c.check(article);
    }
}

TEST(ImportItemJSON, RoundTripsAndRefusesBadElements)
{
    ImportItem full = itemFor(QUrl(QStringLiteral("https://tides.example.com/a?b=c")));
    // Quotes, a backslash, a control character, a line break and a character outside the basic
    // plane all have to survive JSON escaping.
    full.title = QStringLiteral("Tides \"and\" \\ waves\u0001\n\u2014 caf\u00e9 \U0001F30A");
    full.date = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC);
    full.archived = true;
    const QList<ImportItem> items{full, itemFor(link(2))};
    const QByteArray json = importItemsJSON(items);
    EXPECT_EQ(decodeImportItems(json), std::optional(items));
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Dates are stored as seconds since the start of 2001 in UTC. One day is 86400, and the 500
    // milliseconds give the .5, so fractions must not be cut.
    EXPECT_EQ(document[0][QStringLiteral("date")].toDouble(), 86400.5);
    // A missing title leaves its key out; it is not written as null.
    EXPECT_TRUE(document[1][QStringLiteral("title")].isUndefined());

    // Title and date may be absent, and an unknown key such as x is ignored.
    EXPECT_EQ(decodeImportItems("[{\"url\":\"https://a.example.com/\",\"archived\":false,\"starred\":true,\"x\":1}]"),
              std::optional(QList<ImportItem>{ImportItem{QUrl(QStringLiteral("https://a.example.com/")), {}, {},
                                                         false, true}}));
    // One bad element refuses the whole list, as the last row shows with a good element before an
    // empty one. The others lack a required key, hold a value of the wrong type, or are no array
    // of objects.
    for (const char* bad : {"", "{}", "[1]", "[{\"archived\":false,\"starred\":false}]",
                            "[{\"url\":\"https://a.example.com/\",\"starred\":false}]",
                            "[{\"url\":\"https://a.example.com/\",\"archived\":\"no\",\"starred\":false}]",
                            "[{\"url\":\"https://a.example.com/\",\"archived\":false,\"starred\":false,\"date\":\"x\"}]",
                            "[{\"url\":\"https://a.example.com/\",\"archived\":false,\"starred\":false},{}]"})
        EXPECT_EQ(decodeImportItems(bad), std::nullopt) << bad;
}

} // namespace
} // namespace quillmar
