// One link saved end to end through the real page extractor: the page read,
// the article file written, its picture kept beside it.
#include "saving/save_link.h"

#include "platform/files.h"
#include "saving/extractor.h"
#include "saving/kept_pictures.h"
#include "saving/tests/support/extraction_driver.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "saving/tests/support/saving_fixtures.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QImage>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;

const QByteArray HarbourPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>The Quiet Harbour</title>
<meta property="og:site_name" content="Coast Weekly">
<meta name="author" content="Ada Marsh">
</head><body>
<nav><a href="/">Home</a> <a href="/about">About</a></nav>
<article>
<h1>The Quiet Harbour</h1>
<p>The harbour lay still in the early morning, its boats resting against the old stone quay while the
tide turned slowly beneath them. Fishermen had long since gone out, and only the gulls remained.</p>
<p>By noon the market square filled with voices, baskets of mackerel and crab lined the cobbles, and the
smell of salt and tar drifted up the narrow lanes toward the chapel on the hill above the town.</p>
<p><img src="/pictures/boat.png" alt="A boat"></p>
<p>In the evening the lamps were lit one by one along the harbour wall, and the water took their light and
held it, trembling, until the last of the boats came home and the town fell quiet again for the night.</p>
</article></body></html>)";

// A short settle, for speed; the watchdogs keep the product's times, so each
// page is read once it has loaded, however busy the machine.
void useTestTimings()
{
    Extractor::Timings timings;
    timings.settleMs = 150;
    Extractor::shared().setTimingsForTesting(timings);
}

// Longer than the extractor takes to give a page up, so a save always ends
// with the extractor's own answer.
const int SaveEndsMs = Extractor::Timings{}.watchdogMs + Extractor::Timings{}.unansweredScriptMs
                       + testing::testDeadlineMs(10000);

// Parameters, not lambda captures: they live in the coroutine's own frame.
QCoro::Task<> awaitInto(QCoro::Task<std::optional<Article>> task, std::optional<Article>* into, bool* finished)
{
    *into = co_await task;
    *finished = true;
}

TEST(SaveLinkThroughTheExtractor, WritesTheArticleAndKeepsItsPicture)
{
    useTestTimings();

    LocalHttpServer server;
    server.route(QStringLiteral("/harbour"), LocalHttpServer::Response::html(HarbourPage));
    server.route(QStringLiteral("/pictures/boat.png"),
                 LocalHttpServer::Response::text(testing::pictureBytes(640, 480, "png"), "image/png"));
    testing::SavingLibrary folder;
    auto library = folder.open();
    connectPictureKeeping(*library);

    const QUrl page = server.url(QStringLiteral("/harbour"));
    auto saving = saveLink(*library, page);
    EXPECT_EQ(library->pending().size(), 1);
    std::optional<Article> saved;
    bool finished = false;
    auto waiting = awaitInto(std::move(saving), &saved, &finished);
    ASSERT_TRUE(testing::spinUntil([&] { return finished; }, SaveEndsMs));
    ASSERT_TRUE(saved) << (library->pending().isEmpty() ? std::string()
                                                          : library->pending().first().error.value_or(QString()).toStdString());
    EXPECT_TRUE(library->pending().isEmpty());
    EXPECT_EQ(saved->title, QStringLiteral("The Quiet Harbour"));
    EXPECT_EQ(saved->site, QStringLiteral("Coast Weekly"));
    EXPECT_EQ(saved->byline, QStringLiteral("Ada Marsh"));
    EXPECT_EQ(saved->url, page);
    EXPECT_TRUE(saved->body.contains(QStringLiteral("The harbour lay still")));

    // The picture is kept in the background and the body then links the copy.
    const QString kept = QStringLiteral("Originals/%1-i1.jpg").arg(saved->id);
    ASSERT_TRUE(testing::spinUntil([&] { return !hasRemotePictures(library->article(saved->id)->body); }, 20000));
    EXPECT_EQ(QImage(folder.file(kept)).size(), QSize(640, 480));
    QString file;
    ASSERT_TRUE(readUtf8File(folder.file(saved->id + QStringLiteral(".md")), &file));
    EXPECT_TRUE(file.contains(QStringLiteral("![A boat](quillmar-file:%1 \"%2\")")
                                  .arg(kept, server.url(QStringLiteral("/pictures/boat.png")).toString())))
        << file.toStdString();

    // Saved again: answered from the library, no row, no second file.
    const auto again = QCoro::waitFor(saveLink(*library, page));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, saved->id);
    EXPECT_EQ(library->articles().size(), 1);
}


// A page that moves (a redirect) saved twice at once: it is fetched once,
// and the save that waited on the first answers the same article, stored
// under the address the page moved to.
TEST(SaveLinkThroughTheExtractor, ASecondSaveOfAMovingPageAnswersTheFirstOnesArticle)
{
    useTestTimings();

    LocalHttpServer server;
    const QUrl moved = server.url(QStringLiteral("/harbour-now"));
    server.route(QStringLiteral("/harbour"), LocalHttpServer::Response::redirect(moved.toString(), 301));
    LocalHttpServer::Response page = LocalHttpServer::Response::html(HarbourPage);
    page.delayMs = 1000; // the second save comes while the first is on its way
    server.route(QStringLiteral("/harbour-now"), page);
    testing::SavingLibrary folder;
    auto library = folder.open();

    const QUrl asked = server.url(QStringLiteral("/harbour"));
    std::optional<Article> first, second;
    bool firstDone = false, secondDone = false;
    auto one = awaitInto(saveLink(*library, asked), &first, &firstDone);
    auto two = awaitInto(saveLink(*library, asked), &second, &secondDone);
    ASSERT_TRUE(testing::spinUntil([&] { return firstDone && secondDone; }, 2 * SaveEndsMs));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second) << "the waiting save answered nothing";
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(first->url, moved);
    EXPECT_EQ(server.hits(QStringLiteral("/harbour")), 1);
    EXPECT_EQ(library->articles().size(), 1);
}

} // namespace
} // namespace quillmar
