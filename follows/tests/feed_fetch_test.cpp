/*
 * Drives the fetch functions over HTTP against a local server, and checks the page decoder
 * directly on bytes. The tests that need a server start their own, register a route before asking
 * for it, and block on the coroutine with QCoro::waitFor, so they read as plain sequential code.
 * The failures tried here, such as a wrong status, a body that is too large or a file address, all
 * show up as an empty optional.
 */
#include "follows/feed_fetch.h"
#include "follows/page_text.h"
#include "platform/testing/local_http_server.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;
using quillmar::testing::LocalHttpServer;

namespace {

// The link has no host, so the item's final address shows which base it was resolved against.
const QByteArray feed = "<rss><channel><item><title>Story</title><link>/2024/story</link></item></channel></rss>";

} // namespace

TEST(FeedFetch, OnlyA200AnswerCountsAndCarriesTheBrowserIdentity)
{
    LocalHttpServer server;
    server.route("/ok", {200, "body"});
    server.route("/missing", {404, "gone"});
    server.route("/moved", {301, {}, {{"Location", "/ok"}}});
    server.route("/unchanged", {304, {}});
    server.route("/created", {201, "made"});
    // A redirect must not lead from the web to a local file: this gives nothing, just as the file
    // address does when it is asked for directly below.
    server.route("/elsewhere", {302, {}, {{"Location", "file:///etc/passwd"}}});

    // An empty optional means no usable answer. /moved expects the body of /ok, because the status
    // that counts is the one at the end of the redirect.
    struct Case { const char* path; std::optional<QByteArray> body; };
    const Case cases[] = {
        {"/ok", QByteArray("body")}, {"/missing", std::nullopt}, {"/moved", QByteArray("body")},
        {"/unchanged", std::nullopt}, {"/created", std::nullopt}, {"/elsewhere", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoro::waitFor(fetchData(server.url(QString::fromUtf8(c.path)), 5s)), c.body) << c.path;
    EXPECT_FALSE(QCoro::waitFor(fetchData(QUrl(QStringLiteral("file:///etc/passwd")), 5s)));

    ASSERT_FALSE(server.heads().isEmpty());
    EXPECT_TRUE(server.heads().first().contains("User-Agent: " + browserUserAgent()));
    // Only the two ends of the identity are pinned, which leaves the version number between them
    // free to change.
    EXPECT_TRUE(browserUserAgent().startsWith("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                                              "(KHTML, like Gecko) Version/"));
    EXPECT_TRUE(browserUserAgent().endsWith(" Safari/605.1.15"));
}

TEST(FeedFetch, FeedItemsResolveAgainstTheFeedAndHugeFeedsGiveNothing)
{
    LocalHttpServer server;
    server.route("/blog/feed", {200, feed});
    const auto items = QCoro::waitFor(fetchFeedItems(server.url("/blog/feed"), 5s));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->at(0).url, server.url("/2024/story"));

    // The feed in front is the one that was just read successfully, so only the 11 MiB of padding
    // can be the reason for an empty result.
    server.route("/huge", {200, feed + QByteArray(11 * 1024 * 1024, ' ')});
    EXPECT_FALSE(QCoro::waitFor(fetchFeedItems(server.url("/huge"), 10s)));
    EXPECT_FALSE(QCoro::waitFor(fetchFeedItems(server.url("/none"), 5s)));
}

TEST(PageText, ReadsTheHeadOfAPageAsUtf8OrLatin1)
{
    LocalHttpServer server;
    QByteArray big = "<html><head><title>Big</title></head><body>";
    // The text is plain ASCII, so wherever the cap falls it cannot split a character, and the
    // expected text is simply the first MaxPageTextBytes bytes.
    while (big.size() < 1000000)
        big += "<p>Some text of the page, line after line.</p>\n";
    server.route("/big", {200, big});
    const auto head = QCoro::waitFor(fetchPageText(server.url("/big"), 5s));
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, QString::fromUtf8(big.left(MaxPageTextBytes)));

    // Windows-1252 curly quotes are not UTF-8: the page reads as ISO Latin 1.
    server.route("/legacy", {200, "<p>\x93Quoted\x94</p>"});
    EXPECT_EQ(QCoro::waitFor(fetchPageText(server.url("/legacy"), 5s)), QString::fromLatin1("<p>\x93Quoted\x94</p>"));
    server.route("/missing", {404, "<p>gone</p>"});
    EXPECT_FALSE(QCoro::waitFor(fetchPageText(server.url("/missing"), 5s)));

    // A cap that falls inside a character leaves the page UTF-8.
    QByteArray accented(MaxPageTextBytes - 1, 'a');
    // The filler is one byte short of the cap, so \xc3 is the last byte inside it and \xa9 the
    // first one outside. The half character is dropped.
    accented += "\xc3\xa9 and more";
    server.route("/accented", {200, accented});
    const auto cut = QCoro::waitFor(fetchPageText(server.url("/accented"), 5s));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, QString(MaxPageTextBytes - 1, u'a'));
}

TEST(PageText, DecodingRules)
{
    // The flag says whether the cap ended the bytes. It decides what a trailing \xc3 means: half a
    // character to drop after a cut, but proof of Latin 1 at the end of a whole page.
    struct Case { const char* name; QByteArray bytes; bool cut; QString text; };
    const Case cases[] = {
        {"UTF-8", "caf\xc3\xa9", false, QStringLiteral("caf\u00e9")},
        {"Latin 1", "caf\xe9", false, QStringLiteral("caf\u00e9")},
        {"incomplete end of a whole page is not UTF-8", "caf\xc3", false, QString::fromLatin1("caf\xc3")},
        {"incomplete end cut by the cap is dropped", "caf\xe2\x82", true, QStringLiteral("caf")},
        {"invalid bytes before the cut still mean Latin 1", "\x93q\x94 caf\xc3", true, QString::fromLatin1("\x93q\x94 caf\xc3")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::decodePageText(c.bytes, c.cut), c.text) << c.name;
}
