#include "platform/http.h"

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;

namespace {

// A small HTTP/1.1 server on 127.0.0.1: one answer per connection, then close.
class LocalServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool silent = false; // read the request, never answer
        qsizetype claimed = -1; // a Content-Length other than the body's
    };

    LocalServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QMap<QByteArray, Route> routes;
    QList<QByteArray> requests; // the raw request heads, in order

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            requests << head;
            const QByteArray path = head.split(' ').value(1);
            const Route route = routes.value(path, Route{404, "not here", {}, false});
            if (route.silent)
                return;
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
            const qsizetype length = route.claimed >= 0 ? route.claimed : route.body.size();
            answer += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n";
            for (const auto& [name, value] : route.headers)
                answer += name + ": " + value + "\r\n";
            answer += "\r\n" + route.body;
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
};

// QCoro::waitFor wants a default-constructible answer, which a Result is not.
QCoro::Task<std::optional<Result<HttpResponse, HttpError>>> fetchOptional(HttpRequest request)
{
    co_return co_await fetch(std::move(request));
}

Result<HttpResponse, HttpError> get(HttpRequest request)
{
    return *QCoro::waitFor(fetchOptional(std::move(request)));
}

} // namespace

TEST(Http, AnswersStatusHeadersAndBodyWithTheCallersIdentity)
{
    LocalServer server;
    server.routes["/page"] = {200, "hello", {{"X-Kind", "test"}}};
    server.routes["/missing"] = {404, "gone"};
    HttpRequest request{server.url("/page"), "QuillmarTest/1.0", {{"Accept-Language", "en"}}};
    const auto answer = get(request);
    ASSERT_TRUE(answer.ok()) << answer.error().text.toStdString();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "hello");
    EXPECT_EQ(answer->header("x-kind"), "test");
    EXPECT_EQ(answer->finalUrl, server.url("/page"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].contains("User-Agent: QuillmarTest/1.0")) << server.requests[0].toStdString();
    EXPECT_TRUE(server.requests[0].contains("Accept-Language: en"));

    // An error status is still an HTTP answer; the caller judges it.
    const auto missing = get({server.url("/missing")});
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "gone");
}

TEST(Http, RefusesEveryAddressThatIsNotHttpOrHttpsWithoutARequest)
{
    LocalServer server;
    const char* addresses[] = {
        "file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi",
        "javascript:alert(1)", "/relative/path", "quillmar-file:Originals/a.jpg", "",
    };
    for (const char* address : addresses) {
        const auto answer = get({QUrl(QString::fromUtf8(address))});
        ASSERT_FALSE(answer.ok()) << address;
        EXPECT_EQ(answer.error().code, HttpError::Code::NotWeb) << address;
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST(Http, FollowsRedirectsOnlyToTheWebAndOnlySoFar)
{
    LocalServer server;
    server.routes["/moved"] = {301, {}, {{"Location", "/final"}}};
    server.routes["/final"] = {200, "arrived"};
    server.routes["/loop"] = {302, {}, {{"Location", "/loop"}}};
    struct Case { const char* target; HttpError::Code code; };
    const Case outside[] = {
        {"file:///etc/passwd", HttpError::Code::BadRedirect},
        {"ftp://127.0.0.1/secret", HttpError::Code::BadRedirect},
        {"javascript:alert(1)", HttpError::Code::BadRedirect},
    };
    int n = 0;
    for (const Case& c : outside) {
        const QByteArray path = "/out" + QByteArray::number(n++);
        server.routes[path] = {302, {}, {{"Location", c.target}}};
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
    server.requests.clear();
    const auto looped = get(loop);
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().code, HttpError::Code::TooManyRedirects);
    EXPECT_EQ(server.requests.size(), 4);
}

TEST(Http, SizeCapFailsOrKeepsTheHead)
{
    LocalServer server;
    QByteArray big;
    for (int i = 0; big.size() < 600000; ++i)
        big += QByteArray::number(i) + ' ';
    server.routes["/big"] = {200, big};

    HttpRequest capped{server.url("/big")};
    capped.maxBytes = 100000;
    const auto failed = get(capped);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, HttpError::Code::TooLarge);

    capped.keepHead = true;
    const auto head = get(capped);
    ASSERT_TRUE(head.ok()) << head.error().text.toStdString();
    EXPECT_TRUE(head->truncated);
    EXPECT_EQ(head->body, big.left(100000));

    // At or under the cap the whole body comes back.
    capped.maxBytes = big.size();
    const auto whole = get(capped);
    ASSERT_TRUE(whole.ok());
    EXPECT_FALSE(whole->truncated);
    EXPECT_EQ(whole->body, big);
}

TEST(Http, AConnectionLostMidBodyIsAFailureNotAShortAnswer)
{
    LocalServer server;
    server.routes["/cut"] = {200, "<rss><channel><item>", {}, false, 5000};
    const auto answer = get({server.url("/cut")});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, HttpError::Code::Network);
}

TEST(Http, ASilentServerTimesOutAndAClosedPortFails)
{
    LocalServer server;
    server.routes["/silent"] = {200, {}, {}, true};
    HttpRequest silent{server.url("/silent")};
    silent.timeoutMs = 300;
    const auto answer = get(silent);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, HttpError::Code::TimedOut);

    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    const auto refused = get({QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, HttpError::Code::Network);
}
