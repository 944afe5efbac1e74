/*
 * Runs single-link saving against a library in a test folder, with a fake page source standing in
 * for the real extractor and a recorder catching requests for audio. The tests go in at three
 * depths: saveLink for the whole path from address to stored article, addExtracted for what
 * becomes of a record once it has been read, and statusText for the line shown meanwhile. A save
 * shows itself through the library's pending rows, which go away on success and stay with an error
 * text on failure. Tests that look at a save under way hold its task and set a delay on the
 * source; the others run it to its end first.
 */
#include "saving/save_link.h"

#include "platform/defaults.h"
#include "platform/files.h"
#include "saving/tests/support/audio_requests.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/library.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakePageSource;
using testing::SavingLibrary;

const QUrl kPage(QStringLiteral("https://example.org/tides"));

// Members are destroyed in reverse order, so the library goes before the folder it was opened
// from, and the audio recorder outlives them both. A new fixture is built for each test, so an
// article saved in one test is not found by the next.
class SaveLink : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }

    // Blocks until the save has ended, so the caller sees the final rows and articles. Tests that
    // need the state in between call saveLink themselves and keep the task.
    std::optional<Article> save(const QUrl& address, bool quiet = false, std::optional<QString> via = {})
    {
        return QCoro::waitFor(saveLink(*library, address, quiet, via, source));
    }

    testing::AudioRequests audio;
    SavingLibrary folder;
    std::unique_ptr<Library> library;
    FakePageSource source;
};

TEST_F(SaveLink, MakesTheArticleFromThePage)
{
    // The blanks and newlines around the texts are there to be trimmed, and the byline of two
    // blanks must come out empty.
    Extracted record = testing::page(QStringLiteral("  On Tides \n"), QStringLiteral("\n\nThe sea rises and falls.\n\n"));
    record.siteName = QStringLiteral(" Sea Notes ");
    record.byline = QStringLiteral("  ");
    record.excerpt = QStringLiteral(" About tides. ");
    record.lang = QStringLiteral("en-GB");
    record.publishedTime = QStringLiteral("2025-04-30T08:00:00Z");
    // A length that disagrees with the text: the stored count must be 5, the words of "The sea
    // rises and falls.", and not this 999.
    record.length = 999;
    source.answer(kPage, record);

    const auto article = save(kPage, false, QStringLiteral("follow"));
    ASSERT_TRUE(article);
    EXPECT_TRUE(article->id.endsWith(QStringLiteral("-on-tides"))) << article->id.toStdString();
    EXPECT_EQ(article->title, QStringLiteral("On Tides"));
    EXPECT_EQ(article->url, kPage);
    EXPECT_EQ(article->site, QStringLiteral("Sea Notes"));
    EXPECT_EQ(article->byline, QString());
    EXPECT_EQ(article->excerpt, QStringLiteral("About tides."));
    EXPECT_EQ(article->lang, QStringLiteral("en-GB"));
    EXPECT_EQ(article->wordCount, 5);
    EXPECT_EQ(article->body, QStringLiteral("The sea rises and falls."));
    EXPECT_EQ(article->via, QStringLiteral("follow"));
    ASSERT_TRUE(article->publishedAt);
    // Compared in UTC, so the result does not hang on the time zone of the machine.
    EXPECT_EQ(article->publishedAt->toUTC(), QDateTime(QDate(2025, 4, 30), QTime(8, 0), Qt::UTC));

    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_EQ(library->articles().first().id, article->id);
    EXPECT_TRUE(folder.has(article->id + QStringLiteral(".md")));
    EXPECT_TRUE(audio.jobs().isEmpty());
}

TEST_F(SaveLink, ALinkAlreadySavedIsAnsweredAtOnce)
{
    source.answer(kPage, testing::page(QStringLiteral("On Tides"), testing::words(20)));
    const auto saved = save(kPage);
    ASSERT_TRUE(saved);
    // Forgets the first fetch, so that the empty list checked after the loop proves that no
    // variant reached the source.
    source.asked.clear();
    // The variants differ from the saved address by a www prefix, a query, a fragment, and upper
    // case with a closing slash. Each must still find the same article.
    for (const char* same : {"https://www.example.org/tides", "https://example.org/tides?ref=feed",
                             "https://example.org/tides#part-2", "HTTPS://EXAMPLE.ORG/TIDES/"}) {
        const auto again = save(QUrl(QString::fromLatin1(same)));
        ASSERT_TRUE(again) << same;
        EXPECT_EQ(again->id, saved->id) << same;
    }
    EXPECT_TRUE(source.asked.isEmpty());
    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_EQ(library->articles().size(), 1);
}

TEST_F(SaveLink, OnlyWebAddressesAreSaved)
{
    // The last address has a web scheme but no host, so looking at the scheme alone would not be
    // enough to refuse it.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/a",
                                "quillmar-file:Originals/a.jpg", "data:text/html,hi", "https://"}) {
        // Starts each address without rows. The plain save then brings the count to 1, and the
        // quiet save of the same address must leave it there.
        library->setPending({});
        EXPECT_FALSE(save(QUrl(QString::fromLatin1(address)))) << address;
        ASSERT_EQ(library->pending().size(), 1) << address;
        EXPECT_EQ(library->pending().first().error, QStringLiteral("Only web addresses can be saved.")) << address;
        EXPECT_FALSE(save(QUrl(QString::fromLatin1(address)), true)) << address;
        EXPECT_EQ(library->pending().size(), 1) << address << ": a quiet save leaves no row";
    }
    EXPECT_TRUE(source.asked.isEmpty());
    EXPECT_TRUE(library->articles().isEmpty());
}

TEST_F(SaveLink, FailuresLeaveARowWithTheirTextUnlessQuiet)
{
    source.fail(kPage, QStringLiteral("This page took too long to load."));
    EXPECT_FALSE(save(kPage));
    ASSERT_EQ(library->pending().size(), 1);
    EXPECT_EQ(library->pending().first().url, kPage);
    EXPECT_EQ(library->pending().first().error, QStringLiteral("This page took too long to load."));
    EXPECT_FALSE(source.busy());
    // A failed row is not work under way, so there is no status to show.
    EXPECT_EQ(statusText(*library), std::nullopt);

    // The source was told nothing about this address, and the save of it fails as well. Being
    // quiet, it adds no row beside the one kPage left.
    const QUrl other(QStringLiteral("https://example.org/other"));
    EXPECT_FALSE(save(other, true));
    EXPECT_EQ(library->pending().size(), 1);
    EXPECT_TRUE(library->articles().isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QStringList{QStringLiteral("*.md")}).size(), 0);

    // Saving the failed link anew: the failed row stays beside a new one.
    source.delayMs = 200;
    // The task is kept instead of waited for. It runs up to its first suspension inside this call,
    // so its row is already there to be checked on the next line, while the delayed source has yet
    // to answer.
    auto again = saveLink(*library, kPage, false, std::nullopt, source);
    ASSERT_EQ(library->pending().size(), 2);
    EXPECT_TRUE(library->pending()[0].error);
    EXPECT_FALSE(library->pending()[1].error);
    EXPECT_NE(library->pending()[0].id, library->pending()[1].id);
    EXPECT_EQ(statusText(*library), QStringLiteral("Saving an article…"));
    // The source still fails kPage, so this save ends as a second failed row, the one tried again
    // below.
    EXPECT_FALSE(QCoro::waitFor(std::move(again)));

    // Dismissing and trying again.
    const QString first = library->pending()[0].id;
    // An id that matches no row changes nothing.
    dismissPending(*library, QStringLiteral("no such row"));
    EXPECT_EQ(library->pending().size(), 2);
    dismissPending(*library, first);
    ASSERT_EQ(library->pending().size(), 1);
    source.answer(kPage, testing::page(QStringLiteral("On Tides"), testing::words(3)));
    // The source now has an answer for kPage, so the retry yields an article and its row goes
    // away.
    const auto tried = QCoro::waitFor(tryAgain(*library, library->pending()[0].id, source));
    ASSERT_TRUE(tried);
    EXPECT_TRUE(library->pending().isEmpty());
}

TEST_F(SaveLink, ASecondSaveOfTheSameLinkWaitsForTheFirst)
{
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first fails" : "first succeeds");
        // The failing round needs an address of its own: kPage is in the library after the first
        // round and would be answered at once, without a fetch to wait for.
        const QUrl address(firstFails ? QStringLiteral("https://example.org/fails") : kPage);
        if (!firstFails)
            source.answer(address, testing::page(QStringLiteral("On Tides"), testing::words(3)));
        // Keeps the first save in flight while the second one arrives.
        source.delayMs = 400;
        source.asked.clear();
        auto first = saveLink(*library, address, false, std::nullopt, source);
        // The added query does not make it a different link, so this save joins the first: one row
        // and one fetch for the two of them.
        auto second = saveLink(*library, QUrl(address.toString() + QStringLiteral("?utm=x")), false, std::nullopt, source);
        EXPECT_EQ(library->pending().size(), 1);
        const auto a = QCoro::waitFor(std::move(first));
        const auto b = QCoro::waitFor(std::move(second));
        EXPECT_EQ(source.asked.size(), 1);
        EXPECT_EQ(bool(a), !firstFails);
        EXPECT_EQ(bool(b), !firstFails);
        if (a && b) {
            EXPECT_EQ(a->id, b->id);
        }
        // When the fetch fails, both saves answer nothing, yet they leave one failed row between
        // them and not two.
        EXPECT_EQ(library->pending().size(), firstFails ? 1 : 0);
        library->setPending({});
    }
}

TEST_F(SaveLink, DifferentLinksTakeTurnsAtTheExtractor)
{
    const QUrl other(QStringLiteral("https://example.org/other"));
    source.answer(kPage, testing::page(QStringLiteral("One"), testing::words(3)));
    source.answer(other, testing::page(QStringLiteral("Two"), testing::words(3)));
    source.delayMs = 200;
    auto first = saveLink(*library, kPage, false, std::nullopt, source);
    auto second = saveLink(*library, other, false, std::nullopt, source);
    // Both rows exist from the start and are counted, although the source has been asked for one
    // page so far.
    EXPECT_EQ(statusText(*library), QStringLiteral("Saving 2 articles…"));
    EXPECT_EQ(source.asked.size(), 1); // the second waits for the turn
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(source.asked.size(), 2);
    EXPECT_EQ(library->articles().size(), 2);
    // The turn must be given back after the last save, or a later one would wait for it.
    EXPECT_FALSE(source.busy());
}

TEST_F(SaveLink, TheRecordsOwnAddressCountsOnlyWhenItIsAWebAddress)
{
    struct Case {
        const char* recordURL;
        const char* stored;
    };
    // A record address that is relative, has another scheme or is no address at all gives way to
    // the address asked for. The numbers in the second column follow n, so the second case, with n
    // at 1, expects asked-1.
    const std::vector<Case> cases = {
        {"https://example.org/canonical", "https://example.org/canonical"},
        {"/relative/path", "https://example.org/asked-1"},
        {"javascript:alert(1)", "https://example.org/asked-2"},
        {"file:///home/user/secret", "https://example.org/asked-3"},
        {"not an address at all", "https://example.org/asked-4"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Extracted record = testing::page(QStringLiteral("Page %1").arg(n), testing::words(3));
        record.url = QString::fromLatin1(c.recordURL);
        const Article article = addExtracted(*library, record, QUrl(QStringLiteral("https://example.org/asked-%1").arg(n++)));
        EXPECT_EQ(article.url.toString(), QString::fromLatin1(c.stored)) << c.recordURL;
    }
}

// The record names kPage as its own address while the page was asked for elsewhere, so it is
// matched to the stored article by the record's address.
TEST_F(SaveLink, APageSavedUnderAnotherAddressMergesOnlyWithMoreWords)
{
    Extracted first = testing::page(QStringLiteral("On Tides"), testing::words(10));
    first.byline = QStringLiteral("A. Writer");
    first.excerpt = QStringLiteral("First excerpt");
    const Article saved = addExtracted(*library, first, kPage);

    struct Case {
        const char* name;
        int words;
        bool merged;
    };
    // The order matters: the merging case comes last because it raises the stored count from 10 to
    // 11, while the cases before it expect to find 10. An equal count is not enough to merge.
    const std::vector<Case> cases = {{"same words", 10, false}, {"fewer words", 4, false}, {"more words", 11, true}};
    for (const Case& c : cases) {
        Extracted record = testing::page(QStringLiteral("Another Title"), QStringLiteral("  ") + testing::words(c.words) + QStringLiteral("\n"));
        record.url = kPage.toString();
        record.byline = QStringLiteral(" B. Writer ");
        // A blank excerpt must not wipe the stored one, even in the merge that replaces the byline
        // and the body.
        record.excerpt = QStringLiteral(" ");
        const Article answered = addExtracted(*library, record, QUrl(QStringLiteral("https://other.example/share/1")));
        EXPECT_EQ(library->articles().size(), 1) << c.name;
        EXPECT_EQ(answered.id, saved.id) << c.name;
        EXPECT_EQ(answered.wordCount, c.merged ? c.words : 10) << c.name;
        EXPECT_EQ(answered.byline, c.merged ? QStringLiteral("B. Writer") : QStringLiteral("A. Writer")) << c.name;
        EXPECT_EQ(answered.excerpt, QStringLiteral("First excerpt")) << c.name;
        // Title and address stay those of the first save, merged or not.
        EXPECT_EQ(answered.title, QStringLiteral("On Tides")) << c.name;
        EXPECT_EQ(answered.url, kPage) << c.name;
        if (c.merged) {
            EXPECT_EQ(answered.body, testing::words(c.words)) << c.name;
        }
    }
}

TEST_F(SaveLink, UntitledPagesAreNamedAfterTheirHost)
{
    struct Case {
        std::optional<QString> title;
        QUrl asked;
        QString titled;
        QString idEnd;
    };
    // A title of nothing but white space counts as none. The host then serves as title, and its
    // dots become hyphens in the id; about:blank has no host, so title and id each fall back to a
    // fixed word.
    const std::vector<Case> cases = {
        {std::nullopt, QUrl("https://news.example.org/a"), "news.example.org", "-news-example-org"},
        {QStringLiteral(" \n\t "), QUrl("https://blank.example/a"), "blank.example", "-blank-example"},
        {std::nullopt, QUrl("about:blank"), "Untitled", "-article"},
    };
    for (const Case& c : cases) {
        Extracted record;
        record.title = c.title;
        record.markdown = QStringLiteral("Words.");
        const Article article = addExtracted(*library, record, c.asked);
        EXPECT_EQ(article.title, c.titled) << c.titled.toStdString();
        EXPECT_TRUE(article.id.endsWith(c.idEnd)) << article.id.toStdString();
    }
}

TEST_F(SaveLink, AudioFollowsTheSettingsAndTheLanguage)
{
    struct Case {
        const char* name;
        const char* voiceEngine; // null: unset
        std::optional<QString> lang;
        bool made;
    };
    // English is recognised whatever its case or region, and a missing or empty language does not
    // stop the audio. Another language does, and so does the engine setting "none", even for an
    // English page.
    const std::vector<Case> cases = {
        {"english with a region", nullptr, QStringLiteral("EN-us"), true},
        {"french", nullptr, QStringLiteral("fr"), false},
        {"no language", nullptr, std::nullopt, true},
        {"empty language", "neural", QStringLiteral(""), true},
        {"audio off", "none", QStringLiteral("en"), false},
    };
    Defaults::shared().setValue(QStringLiteral("audioKeeping"), QStringLiteral("auto"));
    int n = 0;
    for (const Case& c : cases) {
        audio.clear();
        if (c.voiceEngine)
            Defaults::shared().setValue(QStringLiteral("voiceEngine"), QString::fromLatin1(c.voiceEngine));
        else
            Defaults::shared().remove(QStringLiteral("voiceEngine"));
        Extracted record = testing::page(QString::fromLatin1(c.name), testing::words(3));
        record.lang = c.lang;
        const Article article = addExtracted(*library, record, QUrl(QStringLiteral("https://example.org/%1").arg(n++)));
        // Stops the test on a wrong count, so first() below is not called on an empty list.
        ASSERT_EQ(audio.jobs().size(), c.made ? 1 : 0) << c.name;
        if (c.made) {
            EXPECT_EQ(audio.jobs().first().article.id, article.id) << c.name;
            EXPECT_EQ(audio.jobs().first().folder, library->folder()) << c.name;
        }
    }
    // Without "auto" nothing is made at saving time.
    audio.clear();
    // The last case left the engine at "none", which by itself would keep the list empty. Removing
    // it makes "manual" the reason that no audio is requested.
    Defaults::shared().remove(QStringLiteral("voiceEngine"));
    Defaults::shared().setValue(QStringLiteral("audioKeeping"), QStringLiteral("manual"));
    addExtracted(*library, testing::page(QStringLiteral("Manual"), testing::words(3)), QUrl("https://example.org/manual"));
    EXPECT_TRUE(audio.jobs().isEmpty());
}

TEST(StatusText, NamesWhatIsGoingOn)
{
    // The error tells the two kinds of row apart: without one the save is in flight, with one it
    // has failed.
    const PendingSave saving{QStringLiteral("a"), QUrl("https://a.example"), std::nullopt};
    const PendingSave failed{QStringLiteral("f"), QUrl("https://f.example"), QStringLiteral("No.")};
    struct Case {
        const char* name;
        QList<PendingSave> pending;
        std::optional<ImportProgress> importing;
        std::optional<QString> refetching;
        std::optional<QString> text;
    };
    // An import is named before saves in flight, and those before a page being fetched again;
    // failed rows are not counted. The import names the item being worked on, one more than are
    // done: 3 of 10 done reads "4 of 10". It stops at the total, so 10 done does not read 11.
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt, std::nullopt, std::nullopt},
        {"three in flight and a failed row", {saving, saving, failed, saving}, std::nullopt, std::nullopt,
         QStringLiteral("Saving 3 articles…")},
        {"one in flight", {failed, saving}, std::nullopt, QStringLiteral("x"), QStringLiteral("Saving an article…")},
        {"failed row while fetching again", {failed}, std::nullopt, QStringLiteral("x"), QStringLiteral("Fetching it again…")},
        {"import under way", {saving}, ImportProgress{3, 10}, std::nullopt, QStringLiteral("Importing 4 of 10…")},
        {"import all done", {}, ImportProgress{10, 10}, std::nullopt, QStringLiteral("Importing 10 of 10…")},
        {"only a failed row", {failed}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusText(c.pending, c.importing, c.refetching), c.text) << c.name;
}

} // namespace
} // namespace quillmar
