/*
 * Checks how a site's feed is found: which addresses are taken from a page, in what order they are
 * tried, and what stops or narrows the search. Some tests call the address-building functions on
 * literal text; others run whole searches against a LocalHttpServer and compare its recorded
 * paths, so the order of requests is part of what is tested. The test of the follows' own reads
 * also uses the shared Defaults, so it clears the stored host list before its checks.
 */
#include "follows/discovery.h"
#include "follows/feed_reader.h"
#include "follows/follow.h"
#include "follows/latest.h"
#include "follows/pace.h"
#include "platform/address.h"
#include "platform/defaults.h"
#include "platform/testing/local_http_server.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;
using quillmar::testing::LocalHttpServer;

namespace {

QByteArray feedOf(const QByteArray& items, const QByteArray& generator = {})
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>S</title>" + generator + items + "</channel></rss>";
}

QByteArray storyItem(const QByteArray& title, const QByteArray& link)
{
    return "<item><title>" + title + "</title><link>" + link + "</link></item>";
}

QStringList texts(const QList<QUrl>& urls)
{
    QStringList list;
    for (const QUrl& url : urls)
        list << url.toString();
    return list;
}

// Runs the search to its end before returning, so the callback's pointer to `marks` stays valid
// and the server's record is complete. Each call of the callback adds one entry, with a missing
// host as an empty string.
std::optional<QList<FeedItem>> discover(const QUrl& url, QStringList* marks = nullptr)
{
    return QCoro::waitFor(discoverFeed(url, 5s, [marks](const std::optional<QString>& host) {
        if (marks)
            *marks << host.value_or(QString());
    }));
}

} // namespace

// Each case fixes one reading rule. Among them, an element named `linked` must not pass for
// `link`. Equal addresses stay in the list here; the search itself asks for them once, as the
// plain-ampersand test shows.
TEST(Discovery, AlternateFeedLinks)
{
    const QUrl base(QStringLiteral("https://example.com/"));
    struct Case { const char* name; QString html; QStringList links; };
    const Case cases[] = {
        {"RSS and Atom in page order, relative resolved",
         "<LINK rel=\"alternate\" type=\"application/atom+xml\" href=\"/atom\">"
         "<link type='application/rss+xml' href='https://feeds.example.net/rss'>",
         {"https://example.com/atom", "https://feeds.example.net/rss"}},
        {"the type alone decides, not rel",
         "<link rel=\"stylesheet\" type=\"application/rss+xml\" href=\"/a\">"
         "<link rel=\"alternate\" type=\"text/html\" href=\"/b\">", {"https://example.com/a"}},
        {"&amp; becomes & and duplicates stay",
         "<link type=\"application/rss+xml\" href=\"/f?a=1&amp;b=2\"><link type=\"application/rss+xml\" href=\"/f?a=1&b=2\">",
         {"https://example.com/f?a=1&b=2", "https://example.com/f?a=1&b=2"}},
        {"a tag without an address is skipped",
         "<link type=\"application/rss+xml\" title=\"x\"><linked type=\"application/rss+xml\" href=\"/no\">", {}},
        {"href with spaces around =", "<link type=\"application/rss+xml\" href = \"/spaced\" >", {"https://example.com/spaced"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(alternateFeedLinks(c.html, base)), c.links) << c.name;
}

// No clock is read: a slow search shows as a test that drags on. Scanning from each opener to the
// end of the page would cost about 25,000 times 75,000 characters, some 1.9 thousand million
// steps, for the first page alone.
TEST(Discovery, CraftedPagesDoNotStallTheFeedLinkPatterns)
{
    const QUrl base(QStringLiteral("https://example.com/"));
    // Link tags that never close, then one real tag at the end.
    const QString open = QStringLiteral("<link ").repeated(25000);
    EXPECT_TRUE(alternateFeedLinks(open, base).isEmpty());
    // The page's one closing bracket is its last character, so 4,000 unclosed openers stand before
    // the real tag. Exactly one address must come out: the openers may neither hide it nor repeat
    // it.
    const QString openThenReal = QStringLiteral("<link type=application/rss+xml ").repeated(4000)
        + QStringLiteral("<link type=\"application/rss+xml\" href=\"/real\">");
    EXPECT_EQ(texts(alternateFeedLinks(openThenReal, base)), QStringList({"https://example.com/real"}));
    // One enormous feed tag full of addresses that never close.
    const QString hrefs = QStringLiteral("<link type=\"application/rss+xml\" ")
        + QStringLiteral("href = \"").repeated(1) + QString(120000, u'a') + QStringLiteral(" href= ").repeated(2000) + u'>';
    EXPECT_TRUE(alternateFeedLinks(hrefs, base).isEmpty());
}

// The guess comes from the first path segment and follows the eight usual paths. `world` and
// `2024a` give three addresses each, while an all-digit segment such as `2024`, the single letter
// `a` and an empty path give none.
TEST(Discovery, CandidatesInOrderWithTheSectionGuessOnTheRootsHost)
{
    const QUrl root(QStringLiteral("https://example.com/"));
    const QStringList conventional = {
        "https://example.com/feed", "https://example.com/rss", "https://example.com/feed.xml",
        "https://example.com/rss.xml", "https://example.com/atom.xml", "https://example.com/index.xml",
        "https://example.com/latest/rss.xml", "https://example.com/latest/feed"};
    struct Case { const char* page; QStringList guess; };
    const Case cases[] = {
        {"https://example.com/world/2024/story",
         {"https://example.com/world/rss.xml", "https://example.com/world/feed", "https://example.com/world/rss"}},
        {"https://example.com/2024/05/story", {}},
        {"https://example.com/a/story", {}},
        {"https://example.com/", {}},
        {"https://example.com/2024a/x", {"https://example.com/2024a/rss.xml", "https://example.com/2024a/feed",
                                          "https://example.com/2024a/rss"}},
        // Decoded segments that look like other addresses stay paths on the root's host.
        {"https://example.com/%2F%2Fevil.example%2Fx/story",
         {"https://example.com/evil.example/rss.xml", "https://example.com/evil.example/feed",
          "https://example.com/evil.example/rss"}},
        {"https://example.com/a%3Fq=1/story",
         {"https://example.com/a%3Fq=1/rss.xml", "https://example.com/a%3Fq=1/feed", "https://example.com/a%3Fq=1/rss"}},
    };
    for (const Case& c : cases) {
        const QList<QUrl> candidates = detail::discoveryCandidates(QUrl(QString::fromUtf8(c.page)), root, std::nullopt);
        EXPECT_EQ(texts(candidates), conventional + c.guess) << c.page;
        // An encoded segment such as %2F%2Fevil.example%2Fx decodes to //evil.example/x, which
        // would name another host if it were resolved as a relative reference; the host must still
        // be the root's.
        for (const QUrl& candidate : candidates)
            EXPECT_EQ(candidate.host(), u"example.com") << c.page;
    }
    const QList<QUrl> announced = detail::discoveryCandidates(
        root, root, QStringLiteral("<link type=\"application/rss+xml\" href=\"/announced\">"));
    EXPECT_EQ(texts(announced), QStringList{"https://example.com/announced"} + conventional);

    // User name, path, query and fragment go, and the port stays, so a site on its own port is
    // searched there.
    EXPECT_EQ(detail::siteRoot(QUrl(QStringLiteral("https://user@Example.com:8443/a/b?q#f"))),
              QUrl(QStringLiteral("https://example.com:8443/")));
}

TEST(Discovery, AnAddressWithoutAHostAsksNothing)
{
    LocalHttpServer server;
    for (const char* address : {"file:///var/www/index.html", "about:blank", "ftp://example.com/feed", "/relative"})
        EXPECT_FALSE(discover(QUrl(QString::fromUtf8(address)))) << address;
    EXPECT_TRUE(server.paths().isEmpty());
}

// Both links name one address once the first one's ampersand is decoded, so one request is made
// for it. It answers with status 200 but no feed, which must send the search on to /feed instead
// of ending it.
TEST(Discovery, AnnouncedFeedIsTriedOnceWithPlainAmpersands)
{
    LocalHttpServer server;
    server.route("/", {200, "<html><head><link rel=alternate type=\"application/rss+xml\" href=\"/feed?a=1&amp;b=2\">"
                             "<link type=\"application/rss+xml\" href=\"/feed?a=1&b=2\"></head></html>"});
    server.route("/feed?a=1&b=2", {200, "<html>not a feed</html>"});
    server.route("/feed", {200, feedOf(storyItem("Story", "/story"))});
    const auto items = discover(server.url("/world/story"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->at(0).url, server.url("/story"));
    EXPECT_EQ(server.paths(), (QList<QByteArray>{"/", "/feed?a=1&b=2", "/feed"}));
}

// /feed answers 200 with a page, and /rss and /feed.xml have no route; none of these ends the
// search. After the hit at /rss.xml nothing more is asked.
TEST(Discovery, ConventionalPathsInTheirOrder)
{
    LocalHttpServer server;
    server.route("/", {200, "<html><head><title>No feeds here</title></head></html>"});
    server.route("/feed", {200, "<html>home page again</html>"});
    server.route("/rss.xml", {200, feedOf(storyItem("Story", "https://example.com/story"))});
    const auto items = discover(server.url("/2024/05/story"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->at(0).title, u"Story");
    EXPECT_EQ(server.paths(), (QList<QByteArray>{"/", "/feed", "/rss", "/feed.xml", "/rss.xml"}));

    // Nothing anywhere: every candidate once, the section guess last.
    LocalHttpServer empty;
    // A second server keeps the record separate. The full search makes 12 requests: the home page,
    // eight usual paths and three for `world`.
    EXPECT_FALSE(discover(empty.url("/world/story")));
    EXPECT_EQ(empty.paths(), (QList<QByteArray>{"/", "/feed", "/rss", "/feed.xml", "/rss.xml", "/atom.xml", "/index.xml",
                                                "/latest/rss.xml", "/latest/feed", "/world/rss.xml", "/world/feed",
                                                "/world/rss"}));
}

// /pods.xml holds a podcast item that is not wanted, so the search goes on, yet it marks the host
// as well. The generator is spelled SubStack in one feed and substack in the other, so letter case
// must not matter.
TEST(Discovery, NewsletterFeedsMarkTheCallersHostEvenWithoutWantedItems)
{
    LocalHttpServer server;
    // The home page announces a feed on another host name of the same machine.
    server.route("/", {200, "<link type=\"application/rss+xml\" href=\"" + server.url("/pods.xml").toEncoded()
                             + "\"><link type=\"application/rss+xml\" href=\""
                             + server.url("/other/feed.xml", QStringLiteral("localhost")).toEncoded() + "\">"});
    server.route("/pods.xml", {200, feedOf(storyItem("The Weekly Podcast", "/p1"), "<generator>SubStack</generator>")});
    server.route("/other/feed.xml", {200, feedOf(storyItem("Story", "/2024/story"), "<generator>substack</generator>")});
    QStringList marks;
    const auto items = discover(server.url("/p/some-post"), &marks);
    ASSERT_TRUE(items);
    // Relative links resolve against the feed that answered; the mark goes to
    // the host the caller gave.
    EXPECT_EQ(items->at(0).url, server.url("/2024/story", QStringLiteral("localhost")));
    EXPECT_EQ(marks, QStringList({"127.0.0.1", "127.0.0.1"}));
}

// The stop test is asked before each request: counts 1 and 2 let / and /feed through, and the
// third, 3 > 2, stops the search before /rss. The route at /rss.xml would have given a feed, so
// the empty result comes from the stop.
TEST(Discovery, AStopTestEndsTheSearchBeforeTheNextRequest)
{
    LocalHttpServer server;
    server.route("/rss.xml", {200, feedOf(storyItem("Story", "https://example.com/story"))});
    int asked = 0;
    // Stops after the home page and the first usual path have been asked for.
    const auto stopped = [&asked] { return ++asked > 2; };
    EXPECT_FALSE(QCoro::waitFor(discoverFeed(server.url("/story"), 5s, {}, stopped)));
    EXPECT_EQ(server.paths(), (QList<QByteArray>{"/", "/feed"}));
}

// Both host names lead to the same server, so a request to the refused one would show in its
// record. The announced link is never asked for; /feed is, but not /moved.xml, because the address
// test covers the redirect's target too.
TEST(Discovery, TheAddressTestKeepsEveryRequestAndRedirectOffRefusedHosts)
{
    LocalHttpServer server;
    // "localhost" stands for a host on this machine; the test's own address
    // is admitted by name.
    server.route("/", {200, "<link type=\"application/rss+xml\" href=\""
                             + server.url("/other/feed.xml", QStringLiteral("localhost")).toEncoded() + "\">"});
    server.route("/feed", {302, {}, {{"Location", server.url("/moved.xml", QStringLiteral("localhost")).toEncoded()}}});
    server.route("/rss.xml", {200, feedOf(storyItem("Story", "https://example.com/story"))});
    const AddressTest allowed = [](const QUrl& url) { return url.host() == u"127.0.0.1"; };
    const auto items = QCoro::waitFor(discoverFeed(server.url("/story"), 5s, {}, {}, allowed));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->at(0).title, u"Story");
    EXPECT_EQ(server.paths(), (QList<QByteArray>{"/", "/feed", "/rss", "/feed.xml", "/rss.xml"}));
}

// The 50 links name 25 addresses, /f0.xml to /f24.xml, each twice. Index 7 is the eighth announced
// one and index 8 is already the first usual path.
TEST(Discovery, OnlyTheFirstEightAnnouncedFeedsAreTried)
{
    QString page;
    for (int i = 0; i < 50; ++i)
        page += QStringLiteral("<link rel=alternate type=\"application/rss+xml\" href=\"/f%1.xml\">").arg(i % 25);
    const QUrl root(QStringLiteral("https://example.com/"));
    const QList<QUrl> candidates = detail::discoveryCandidates(root, root, page);
    ASSERT_GE(candidates.size(), 9);
    EXPECT_EQ(candidates.at(7), QUrl(QStringLiteral("https://example.com/f7.xml")));
    EXPECT_EQ(candidates.at(8), QUrl(QStringLiteral("https://example.com/feed")));
}

// The reads the follows make by themselves: each may read the host it was
// given, and no other host of this machine or its network, redirects
// included; a feed made by the newsletter platform marks the publication.
TEST(Discovery, TheFollowsOwnReadsKeepOffOtherLocalHostsAndMarkNewsletters)
{
    // 127.0.0.1 stands for a site on the web, "localhost" for this machine.
    const PublicHostsForTesting web({QStringLiteral("127.0.0.1")});
    LocalHttpServer server;
    server.route("/", {200, "<link type=\"application/rss+xml\" href=\""
                             + server.url("/announced.xml", QStringLiteral("localhost")).toEncoded() + "\">"});
    server.route("/feed", {302, {}, {{"Location", server.url("/secret", QStringLiteral("localhost")).toEncoded()}}});
    server.route("/rss", {200, feedOf(storyItem("Story", "https://example.com/story"), "<generator>Substack</generator>")});
    // Hands over the requests since the last call and clears them, so each read is compared with
    // its own requests alone.
    const auto paths = [&server] {
        QList<QByteArray> asked = server.paths();
        server.forgetRequests();
        return asked;
    };
    // The announced feed and the redirect's target are on the other host and so missing here;
    // /feed is present because the redirect is learned by asking for it.
    const QList<QByteArray> expected{"/", "/feed", "/rss"};

    // The stored list outlives a read, so it is cleared before each of the three: otherwise a mark
    // left by an earlier one would satisfy the check that follows.
    Defaults::shared().remove(QStringLiteral("substackHosts"));
    const auto followed = QCoro::waitFor(FeedReads::network().discover(server.url("/p/post"), 5s));
    ASSERT_TRUE(followed);
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("substackHosts")), QStringList{"127.0.0.1"});

    Defaults::shared().remove(QStringLiteral("substackHosts"));
    const auto latest = QCoro::waitFor(LatestServices::network().discover(server.url("/p/post"), 5s, {}));
    ASSERT_TRUE(latest);
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("substackHosts")), QStringList{"127.0.0.1"});

    Defaults::shared().remove(QStringLiteral("substackHosts"));
    Defaults::shared().remove(QStringLiteral("pacedPublishers"));
    QCoro::waitFor(learnPublisherPace(server.url("/p/post")));
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("substackHosts")), QStringList{"127.0.0.1"});
    EXPECT_EQ(server.hits("/secret"), 0);
    EXPECT_EQ(server.hits("/announced.xml"), 0);

    // A site of this machine followed by the user is read, its own host only.
    const auto own = QCoro::waitFor(FeedReads::network().discover(server.url("/p/post", QStringLiteral("localhost")), 5s));
    ASSERT_TRUE(own);
    // Here localhost is the caller's own host, so the announced feed and the redirect to /secret
    // are both followed. Neither gives a feed, and the search ends at /rss.
    EXPECT_EQ(paths(), (QList<QByteArray>{"/", "/announced.xml", "/feed", "/secret", "/rss"}));
    // Measuring its pace is no person's asking: nothing there is read.
    QCoro::waitFor(learnPublisherPace(server.url("/p/other", QStringLiteral("localhost"))));
    EXPECT_TRUE(paths().isEmpty());
}

// A feed near the size cap takes most of a second to read: it is read aside,
// and the thread that runs the window takes its events meanwhile. (Discovery
// and the feed fetch read every feed this way.)
TEST(Discovery, AFeedNearTheCapIsReadWhileTheMainThreadGoesOn)
{
    // Each item takes about 577 bytes, so the loop makes some 16,000 of them; the reader is
    // expected to give back 12.
    QByteArray items;
    for (int n = 0; items.size() < 9'500'000; ++n) {
        const QByteArray number = QByteArray::number(n);
        items += "<item><title>A story with a title of some length, number " + number + "</title><link>/story-" + number
                 + "</link><description>" + QByteArray(400, 'w') + "</description><pubDate>Mon, 05 May 2025 10:00:00 "
                 "GMT</pubDate></item>";
    }
    const QByteArray feed = feedOf(items);
    const QUrl base(QStringLiteral("https://example.com/feed"));
    QStringList order;
    // The coroutine's captures live in the lambda, which must outlive it.
    auto read = [&]() -> QCoro::Task<> {
        auto aside = readFeedBodyAside(feed, base);
        const auto found = co_await aside;
        order << (found && found->size() == 12 ? QStringLiteral("read") : QStringLiteral("read nothing"));
    };
    // A QCoro task starts at once and runs to its first suspension, so reading has begun before
    // the event below is posted. If the read held the thread, `read` would enter the list ahead of
    // the event; the expected order shows that it does not.
    auto reading = read();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { order << QStringLiteral("an event"); }, Qt::QueuedConnection);
    QCoro::waitFor(std::move(reading));
    EXPECT_EQ(order, (QStringList{"an event", "read"}));
    EXPECT_EQ(readFeedBody(feed, base)->size(), 12);
}
