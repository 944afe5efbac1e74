/*
 * Checks the ways a stored article is read again from its page: a refetch, a recheck of one
 * publication's short articles and a repair of a post. Each test first writes articles to the
 * folder, gives the fake page source its answers by address and then opens the library on that
 * folder. A page without an answer counts as a failed reading. Results are compared in the library
 * and often in the Markdown file as well, since a change has to reach both. The refetching status
 * is set while a refetch runs and has to be empty again afterwards.
 */
#include "saving/refetch.h"

#include "listening/state/listen_queue.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "saving/tests/support/audio_requests.h"
#include "saving/save_link.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/library.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakePageSource;
using testing::SavingLibrary;

const QUrl kRefetchedPage(QStringLiteral("https://example.org/tides"));

// The stored articles carry "Old" values in title, byline and excerpt, so a test can tell for each
// field whether the new reading replaced it.
class Refetch : public ::testing::Test {
protected:
    // Records the audio jobs that are asked for, so a test can count them.
    testing::AudioRequests audio;

    // Writes the article with a text of exactly wordCount words, so body and count agree at the
    // start. The returned copy can be changed and put again under the same id.
    Article stored(const QString& id, const QUrl& url, int wordCount)
    {
        Article article = testing::webArticle(id, url, testing::words(wordCount), wordCount);
        article.excerpt = QStringLiteral("Old excerpt");
        article.byline = QStringLiteral("Old Byline");
        article.title = QStringLiteral("Old title");
        folder.put(article);
        return article;
    }

    SavingLibrary folder;
    FakePageSource source;
};

// The new text must have more than 40 extra words. Against 100 stored words, 140 is refused and
// 141 accepted.
TEST_F(Refetch, ReplacesTheTextOnlyWhenItIsClearlyLonger)
{
    struct Case {
        const char* name;
        int newWords;
        bool replaced;
    };
    const std::vector<Case> cases = {{"40 more", 140, false}, {"41 more", 141, true}, {"shorter", 20, false}};
    int n = 0;
    for (const Case& c : cases) {
        const QUrl url(QStringLiteral("https://example.org/%1").arg(n));
        stored(QStringLiteral("a%1").arg(n++), url, 100);
        // The line breaks around the text and the spaces around the excerpt must be gone from what
        // is stored, as the exact comparisons below require.
        Extracted record = testing::page(QStringLiteral("New title"), QStringLiteral("\n") + testing::words(c.newWords) + QStringLiteral("\n"));
        record.excerpt = QStringLiteral(" New excerpt ");
        record.byline = QStringLiteral("New Byline");
        source.answer(url, record);
    }
    auto library = folder.open();
    n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("a%1").arg(n++);
        EXPECT_EQ(QCoro::waitFor(refetch(*library, id, source)), c.replaced) << c.name;
        const Article now = *library->article(id);
        EXPECT_EQ(now.wordCount, c.replaced ? c.newWords : 100) << c.name;
        EXPECT_EQ(now.body, testing::words(c.replaced ? c.newWords : 100)) << c.name;
        EXPECT_EQ(now.excerpt, c.replaced ? QStringLiteral("New excerpt") : QStringLiteral("Old excerpt")) << c.name;
        // Title and byline stay even when the text is replaced, unlike in the repair of a post.
        EXPECT_EQ(now.title, QStringLiteral("Old title")) << c.name;
        EXPECT_EQ(now.byline, QStringLiteral("Old Byline")) << c.name;
        QString file;
        ASSERT_TRUE(readUtf8File(folder.file(id + QStringLiteral(".md")), &file));
        EXPECT_EQ(file.contains(QStringLiteral("New excerpt")), c.replaced) << c.name;
    }
    EXPECT_FALSE(library->refetching());
    EXPECT_FALSE(source.busy());
}

TEST_F(Refetch, OnlyWebArticlesAreFetchedAgain)
{
    stored(QStringLiteral("file"), QUrl(QStringLiteral("file:///home/user/notes.md")), 10);
    stored(QStringLiteral("book"), QUrl(QStringLiteral("quillmar-file:Originals/book.epub")), 10);
    auto library = folder.open();
    QList<std::optional<QString>> seen;
    // Looks at the status on each change signal. An article that cannot be fetched must not show
    // as being fetched even for a moment, which a check after the call would miss.
    QObject::connect(library.get(), &Library::changed, [&] { seen << library->refetching(); });
    for (const char* id : {"file", "book", "missing"})
        EXPECT_FALSE(QCoro::waitFor(refetch(*library, QString::fromLatin1(id), source))) << id;
    EXPECT_TRUE(source.asked.isEmpty());
    for (const auto& refetching : seen)
        EXPECT_FALSE(refetching);
}

// The source has no answer for this page, so the reading fails after the delay.
TEST_F(Refetch, AFailedReadingChangesNothingAndShowsTheStatusMeanwhile)
{
    stored(QStringLiteral("a"), kRefetchedPage, 10);
    auto library = folder.open();
    source.delayMs = 100;
    // The task runs up to its first wait within this call, so the status can be checked on the
    // next line without an event loop.
    auto running = refetch(*library, QStringLiteral("a"), source);
    EXPECT_EQ(library->refetching(), QStringLiteral("a"));
    EXPECT_EQ(statusText(*library), QStringLiteral("Fetching it again…"));
    // A QCoro task can be moved but not copied, so it is handed over here.
    EXPECT_FALSE(QCoro::waitFor(std::move(running)));
    EXPECT_FALSE(library->refetching());
    EXPECT_EQ(library->article(QStringLiteral("a"))->wordCount, 10);
    EXPECT_FALSE(source.busy());
}

TEST_F(Refetch, ANewTextThrowsAwayTheOldAudio)
{
    // The round without the setting has to come first, because nothing in the loop takes the
    // setting back.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "audioKeeping auto" : "audio made by hand");
        SavingLibrary here;
        // The recorder belongs to the fixture and serves both rounds, while the library is new in
        // each.
        audio.clear();
        for (const char* id : {"long", "short"}) {
            Article article = testing::webArticle(QString::fromLatin1(id), QUrl(QStringLiteral("https://example.org/") + id),
                                                  testing::words(10), 10);
            here.put(article);
            here.putBytes(QStringLiteral("Audio/%1.m4a").arg(id), "audio");
            // Both articles start with 10 words. 100 is 90 more and replaces the text; 20 is only
            // 10 more and does not, so the short article shows that audio survives a refused
            // reading.
            source.answer(article.url, testing::page(QStringLiteral("T"), testing::words(id == QLatin1String("long") ? 100 : 20)));
        }
        here.putBytes(QStringLiteral("queue.json"), R"(["long","short"])");
        if (automatic)
            Defaults::shared().setValue(QStringLiteral("audioKeeping"), QStringLiteral("auto"));
        auto library = here.open();
        library->refreshAudio();
        // Without this check, the later one that the audio is gone could pass because it was never
        // found.
        ASSERT_TRUE(library->audio().contains(QStringLiteral("long")));

        EXPECT_TRUE(QCoro::waitFor(refetch(*library, QStringLiteral("long"), source)));
        EXPECT_FALSE(QCoro::waitFor(refetch(*library, QStringLiteral("short"), source)));
        EXPECT_FALSE(here.has(QStringLiteral("Audio/long.m4a")));
        EXPECT_FALSE(library->audio().contains(QStringLiteral("long")));
        EXPECT_TRUE(here.has(QStringLiteral("Audio/short.m4a")));
        EXPECT_TRUE(library->audio().contains(QStringLiteral("short")));
        // The replaced article also leaves the queue, since its audio no longer exists.
        EXPECT_EQ(library->queue().ids(), QStringList{QStringLiteral("short")});
        // New audio is asked for only with automatic keeping. Audio made by hand is thrown away
        // and not made again.
        ASSERT_EQ(audio.jobs().size(), automatic ? 1 : 0);
        if (automatic) {
            EXPECT_EQ(audio.jobs().first().article.id, QStringLiteral("long"));
        }
    }
}

TEST_F(Refetch, RecheckFetchesTheShortArticlesOfOnePublication)
{
    // An article counts as short below 900 words, so 899 is fetched and 900 is not.
    stored(QStringLiteral("short"), QUrl("https://www.paper.example/a"), 899);
    stored(QStringLiteral("long"), QUrl("https://paper.example/b"), 900);
    stored(QStringLiteral("elsewhere"), QUrl("https://other.example/c"), 10);
    stored(QStringLiteral("sub-one"), QUrl("https://one.substack.com/p/x"), 10);
    stored(QStringLiteral("sub-two"), QUrl("https://two.substack.com/p/y"), 10);
    // The host's name appears in this file name, but the address is not a web address, so it must
    // not match.
    stored(QStringLiteral("not-web"), QUrl("quillmar-file:Originals/paper.example.pdf"), 10);
    auto library = folder.open();

    struct Case {
        std::optional<QString> host;
        QStringList fetched;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("WWW.Paper.example"), {"https://www.paper.example/a"}},
        {QStringLiteral("one.substack.com"), {"https://one.substack.com/p/x", "https://two.substack.com/p/y"}},
        {std::nullopt, {}},
        {QStringLiteral(""), {}},
        {QStringLiteral("www."), {}},
    };
    for (const Case& c : cases) {
        // The source has no answers in this test, so the articles stay short and each case starts
        // from the same library.
        source.asked.clear();
        QCoro::waitFor(recheckShortArticles(*library, c.host, source));
        QStringList fetched;
        for (const QUrl& url : source.asked)
            fetched << url.toString();
        // Sorted because the order of fetching is not part of what is checked.
        fetched.sort();
        EXPECT_EQ(fetched, c.fetched) << c.host.value_or(QStringLiteral("(none)")).toStdString();
    }
}

// A post may come back a little shorter: four fifths of the old count is enough, rounded down. For
// 100 words the bar is 80; for 7 it is 5, the whole part of 5.6. A text with the reply form is
// refused although it is far longer.
TEST_F(Refetch, APostIsRepairedWhenTheNewReadingIsNearlyAsLong)
{
    struct Case {
        const char* name;
        int oldWords;
        QString text;
        QString title;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"80 of 100", 100, testing::words(80), QStringLiteral("A post"), true},
        {"79 of 100", 100, testing::words(79), QStringLiteral("A post"), false},
        {"5 of 7", 7, testing::words(5), QStringLiteral("A post"), true},
        {"4 of 7", 7, testing::words(4), QStringLiteral("A post"), false},
        {"reply form", 10, testing::words(200) + QStringLiteral(" Post your reply"), QStringLiteral("A post"), false},
        {"title on X", 10, testing::words(12), QStringLiteral("Someone on X"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QUrl url(QStringLiteral("https://x.com/someone/status/%1").arg(n));
        Article old = stored(QStringLiteral("p%1").arg(n++), url, c.oldWords);
        // Adds a kept picture that the new reading does not link. Once the body is replaced its
        // file has no use and must go; after a refused reading it has to stay.
        old.body += QStringLiteral("\n![](quillmar-file:Originals/%1-i1.jpg \"https://pbs.example/1.jpg\")").arg(old.id);
        folder.put(old);
        folder.putBytes(QStringLiteral("Originals/%1-i1.jpg").arg(old.id), "old picture");
        Extracted record = testing::page(c.title, c.text);
        record.excerpt = QStringLiteral("New excerpt");
        record.byline = QStringLiteral(" @someone ");
        source.answer(url, record);
    }
    auto library = folder.open();
    n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("p%1").arg(n++);
        // The outcome is read from the library afterwards, not from the call.
        QCoro::waitFor(repairXPost(*library, id, source));
        const Article now = *library->article(id);
        EXPECT_EQ(now.body == c.text, c.kept) << c.name;
        EXPECT_EQ(now.wordCount, c.kept ? countWords(c.text) : c.oldWords) << c.name;
        EXPECT_EQ(now.excerpt, c.kept ? QStringLiteral("New excerpt") : QStringLiteral("Old excerpt")) << c.name;
        EXPECT_EQ(now.byline, c.kept ? QStringLiteral("@someone") : QStringLiteral("Old Byline")) << c.name;
        // A repair takes over the new title unless it ends in " on X". The byline is always
        // replaced with the text, after trimming.
        EXPECT_EQ(now.title, c.kept && !c.title.endsWith(QStringLiteral(" on X")) ? c.title : QStringLiteral("Old title")) << c.name;
        EXPECT_EQ(folder.has(QStringLiteral("Originals/%1-i1.jpg").arg(id)), !c.kept) << c.name;
    }
    EXPECT_FALSE(library->refetching());
}

// A page may name a title, byline or excerpt of any length; a new reading
// keeps them at the lengths a new save keeps, in the list and in the file.
TEST_F(Refetch, AHugeExcerptTitleOrBylineIsKeptAtTheLengthsOfANewSave)
{
    const QString huge = QString(100000, u'w');
    const QUrl page(QStringLiteral("https://example.org/long"));
    const QUrl post(QStringLiteral("https://x.com/someone/status/1"));
    stored(QStringLiteral("page"), page, 10);
    stored(QStringLiteral("post"), post, 10);
    // One record answers both addresses. Its 200 words against 10 are enough for the refetch and
    // for the repair, so both paths store the huge fields.
    Extracted record = testing::page(huge, testing::words(200));
    record.excerpt = huge;
    record.byline = huge;
    record.siteName = huge;
    source.answer(page, record);
    source.answer(post, record);
    auto library = folder.open();

    ASSERT_TRUE(QCoro::waitFor(refetch(*library, QStringLiteral("page"), source)));
    QCoro::waitFor(repairXPost(*library, QStringLiteral("post"), source));
    for (const char* id : {"page", "post"}) {
        const Article now = *library->article(QString::fromLatin1(id));
        // Shows that the new reading was accepted. With the short old values still in place, the
        // length checks below would pass without testing anything.
        ASSERT_EQ(now.wordCount, 200) << id;
        EXPECT_LE(now.excerpt.size(), 1000) << id;
        // The ellipsis marks a cut excerpt and counts towards the 1000 characters.
        EXPECT_TRUE(now.excerpt.endsWith(QChar(0x2026))) << id;
        EXPECT_LE(now.title.size(), 500) << id;
        EXPECT_LE(now.byline.value_or(QString()).size(), 200) << id;
        EXPECT_LE(now.site.value_or(QString()).size(), 200) << id;
        QString file;
        ASSERT_TRUE(readUtf8File(folder.file(QString::fromLatin1(id) + QStringLiteral(".md")), &file));
        // The longest field allowed has 1000 characters, so a run of 1001 would mean that an uncut
        // value reached the file.
        EXPECT_FALSE(file.contains(QString(1001, u'w'))) << id;
    }
    // Fetched again, the page keeps its own title and byline.
    EXPECT_EQ(library->article(QStringLiteral("page"))->title, QStringLiteral("Old title"));
    // Exactly 500 shows that the post took the new title and cut it at the limit.
    EXPECT_EQ(library->article(QStringLiteral("post"))->title.size(), 500);
}

} // namespace
} // namespace quillmar
