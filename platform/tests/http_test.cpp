/*
 * Runs the HTTP fetch against a server on this machine and checks both sides: the answer or error
 * the caller gets, and the requests the server saw. Tests set up routes, build a request and pass
 * it to get, which waits for the coroutine. Redirects, the address test, the size cap and the time
 * limit are each driven through routes made for them. Errors are compared by code, so their
 * wording is free to change.
 */
#include "platform/address.h"
#include "platform/http.h"
#include "platform/testing/local_http_server.h"

#include <QHostAddress>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;

namespace {

// QCoro::waitFor wants a default-constructible answer, which a Result is not.
QCoro::Task<std::optional<Result<HttpResponse, HttpError>>> fetchOptional(HttpRequest request)
{
    co_return co_await fetch(std::move(request));
}

// Blocks in a local event loop until the fetch ends. The optional is filled by then, since
// fetchOptional returns a whole Result, so it is dereferenced unchecked.
Result<HttpResponse, HttpError> get(HttpRequest request)
{
    return *QCoro::waitFor(fetchOptional(std::move(request)));
}

} // namespace

TEST(Http, AnswersStatusHeadersAndBodyWithTheCallersIdentity)
{
    LocalHttpServer server;
    server.route("/page", {200, "hello", {{"X-Kind", "test"}}});
    server.route("/missing", {404, "gone"});
    HttpRequest request{server.url("/page"), "QuillmarTest/1.0", {{"Accept-Language", "en"}}};
    const auto answer = get(request);
    ASSERT_TRUE(answer.ok()) << answer.error().text.toStdString();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "hello");
    // Asked for in lower case though sent as X-Kind: the lookup must ignore case.
    EXPECT_EQ(answer->header("x-kind"), "test");
    EXPECT_EQ(answer->finalUrl, server.url("/page"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.heads()[0].contains("User-Agent: QuillmarTest/1.0")) << server.heads()[0].toStdString();
    EXPECT_TRUE(server.heads()[0].contains("Accept-Language: en"));

    // An error status is still an HTTP answer; the caller judges it.
    const auto missing = get({server.url("/missing")});
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "gone");
}

TEST(Http, RefusesEveryAddressThatIsNotHttpOrHttpsWithoutARequest)
{
    LocalHttpServer server;
    const char* addresses[] = {
        "file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi",
        "javascript:alert(1)", "/relative/path", "quillmar-file:Originals/a.jpg", "",
    };
    for (const char* address : addresses) {
        const auto answer = get({QUrl(QString::fromUtf8(address))});
        ASSERT_FALSE(answer.ok()) << address;
        EXPECT_EQ(answer.error().code, HttpError::Code::NotWeb) << address;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(Http, FollowsRedirectsOnlyToTheWebAndOnlySoFar)
{
    LocalHttpServer server;
    server.route("/moved", {301, {}, {{"Location", "/final"}}});
    server.route("/final", {200, "arrived"});
    server.route("/loop", {302, {}, {{"Location", "/loop"}}});
    struct Case { const char* target; HttpError::Code code; };
    const Case outside[] = {
        {"file:///etc/passwd", HttpError::Code::BadRedirect},
        {"ftp://127.0.0.1/secret", HttpError::Code::BadRedirect},
        {"javascript:alert(1)", HttpError::Code::BadRedirect},
    };
    int n = 0;
    for (const Case& c : outside) {
        const QByteArray path = "/out" + QByteArray::number(n++);
        server.route(QString::fromUtf8(path), {302, {}, {{"Location", c.target}}});
        const auto answer = get({server.url(QString::fromUtf8(path))});
        ASSERT_FALSE(answer.ok()) << c.target;
        EXPECT_EQ(answer.error().code, c.code) << c.target;
    }

    const auto moved = get({server.url("/moved")});
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->status, 200);
    EXPECT_EQ(moved->body, "arrived");
    EXPECT_EQ(moved->finalUrl, server.url("/final"));

    HttpRequest loop{server.url("/loop")};
    loop.maxRedirects = 3;
    // Drops the five requests made above, three to the /out paths and two for /moved, so that the
    // count below is the loop's alone.
    server.forgetRequests();
    const auto looped = get(loop);
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().code, HttpError::Code::TooManyRedirects);
    // The first request and three followed redirects make four; the fourth answer's redirect is
    // one too many and is not requested.
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(Http, TheAddressTestGuardsTheFirstAddressAndEveryRedirect)
{
    LocalHttpServer server;
    server.route("/final", {200, "arrived"});
    server.route("/here", {302, {}, {{"Location", "/final"}}});
    // The same server under another host name, so only the host can make the address test refuse
    // it.
    server.route("/away", {302, {}, {{"Location", server.url("/final", QStringLiteral("localhost")).toEncoded()}}});
    // Local hosts are refused; the test server's own address is let in by name.
    const auto notLocal = [](const QUrl& url) {
        return url.host() == u"127.0.0.1" || !isLocalNetworkHost(url.host());
    };
    // No code means the fetch must succeed; finalHits tells whether a refused address was still
    // contacted.
    struct Case { QUrl url; std::optional<HttpError::Code> code; int finalHits; };
    const Case cases[] = {
        {server.url("/here"), std::nullopt, 1},
        {server.url("/away"), HttpError::Code::BadRedirect, 0},
        {server.url("/final", QStringLiteral("localhost")), HttpError::Code::NotWeb, 0},
    };
    for (const Case& c : cases) {
        // Hits add up over the cases: the first leaves one behind, so each case is judged by its
        // own increase.
        const int before = server.hits("/final");
        HttpRequest request{c.url};
        request.allowed = notLocal;
        const auto answer = get(request);
        if (c.code) {
            ASSERT_FALSE(answer.ok()) << c.url.toString().toStdString();
            EXPECT_EQ(answer.error().code, *c.code) << c.url.toString().toStdString();
        } else {
            ASSERT_TRUE(answer.ok()) << c.url.toString().toStdString();
            EXPECT_EQ(answer->body, "arrived");
        }
        EXPECT_EQ(server.hits("/final") - before, c.finalHits) << c.url.toString().toStdString();
    }
}

TEST(Http, SizeCapFailsOrKeepsTheHead)
{
    LocalHttpServer server;
    QByteArray big;
    // Running numbers rather than one repeated byte, so a head taken from the wrong place would
    // differ. The loop stops at 600006 bytes, about six times the cap below.
    for (int i = 0; big.size() < 600000; ++i)
        big += QByteArray::number(i) + ' ';
    server.route("/big", {200, big});

    HttpRequest capped{server.url("/big")};
    capped.maxBytes = 100000;
    const auto failed = get(capped);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, HttpError::Code::TooLarge);

    // The same cap now cuts the body instead of failing the fetch.
    capped.keepHead = true;
    const auto head = get(capped);
    ASSERT_TRUE(head.ok()) << head.error().text.toStdString();
    EXPECT_TRUE(head->truncated);
    EXPECT_EQ(head->body, big.left(100000));

    // At or under the cap the whole body comes back.
    capped.maxBytes = big.size();
    // A cap equal to the size, 600006, must not count as exceeded, even with keepHead still set.
    const auto whole = get(capped);
    ASSERT_TRUE(whole.ok());
    EXPECT_FALSE(whole->truncated);
    EXPECT_EQ(whole->body, big);
}

TEST(Http, AConnectionLostMidBodyIsAFailureNotAShortAnswer)
{
    LocalHttpServer server;
    server.route("/cut", {200, "<rss><channel><item>", {}, false, 5000});
    const auto answer = get({server.url("/cut")});
    // The bytes that did arrive could pass for the start of a feed, so status 200 alone must not
    // make this a success.
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, HttpError::Code::Network);
}

TEST(Http, ASilentServerTimesOutAndAClosedPortFails)
{
    LocalHttpServer server;
    server.route("/silent", {200, {}, {}, true});
    HttpRequest silent{server.url("/silent")};
    silent.timeoutMs = 300;
    const auto answer = get(silent);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, HttpError::Code::TimedOut);

    quint16 port = 0;
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port; leaving the block closes the listener, so the
        // address below is one where nothing should answer.
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    const auto refused = get({QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, HttpError::Code::Network);
}
