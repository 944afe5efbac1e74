/*
 * Takes loopback connections on its thread's event loop, gathers bytes until the blank line that
 * ends a request's head, and answers from a table of handlers. The parsed head is recorded and
 * counted before a handler is chosen, and the answer is written at once or after a delay. Bytes
 * after the head are dropped, so handlers see no request body. Nothing here is locked: use the
 * server from one thread, and keep that thread's event loop running or no request is served.
 */
#include "platform/testing/local_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace quillmar::testing {
namespace {

// A status not listed still gets a phrase, so 418 goes out as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

LocalHttpServer::Response LocalHttpServer::Response::html(QByteArray body, int status)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = std::move(body);
    return response;
}

LocalHttpServer::Response LocalHttpServer::Response::text(QByteArray body, QByteArray contentType)
{
    Response response;
    response.headers = {{"Content-Type", std::move(contentType)}};
    response.body = std::move(body);
    return response;
}

LocalHttpServer::Response LocalHttpServer::Response::redirect(const QString& location, int status)
{
    Response response;
    response.status = status;
    response.headers = {{"Location", location.toUtf8()}};
    return response;
}

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, so test processes running side by side do not
    // collide.
    m_server.listen(QHostAddress::LocalHost, 0);
}

void LocalHttpServer::route(const QString& path, Response response)
{
    // A fixed answer is stored as a handler that ignores its request, so answer() has one kind of
    // route to deal with.
    route(path, [response](const Request&) { return response; });
}

void LocalHttpServer::route(const QString& path, Handler handler)
{
    // Replaces an earlier handler, so a test can change a path's answer between requests.
    m_routes.insert(path, std::move(handler));
}

QUrl LocalHttpServer::url(const QString& path, const QString& host) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path));
}

QList<QByteArray> LocalHttpServer::paths() const
{
    QList<QByteArray> paths;
    for (const Request& request : m_requests)
        paths << request.path.toUtf8();
    return paths;
}

QList<QByteArray> LocalHttpServer::heads() const
{
    QList<QByteArray> heads;
    for (const Request& request : m_requests)
        heads << request.head;
    return heads;
}

void LocalHttpServer::accept()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // A head may arrive in pieces; this buffer, one per socket, carries them from one
        // readyRead to the next.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            const QList<QByteArray> lines = head.split('\n');
            *buffer = QByteArray(); // the request is complete: ignore what follows
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            Request request;
            request.method = requestLine.value(0);
            request.path = QString::fromUtf8(requestLine.value(1));
            request.head = head;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            answer(socket, request);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const Request& request)
{
    // Recorded before the handler runs, so requests that are never answered are listed and counted
    // too.
    m_requests.append(request);
    QString key = request.path;
    // The full path is tried first: "/a?x=1" falls back to "/a" only when it has no route of its
    // own. The hit is counted under the key settled on here, so an unknown "/b?x=1" counts for
    // "/b".
    if (!m_routes.contains(key))
        key = request.path.section(u'?', 0, 0);
    m_hits[key] += 1;

    Response response;
    if (auto it = m_routes.constFind(key); it != m_routes.constEnd())
        response = (*it)(request);
    else
        response = Response::html("<html><body>Not here</body></html>", 404);

    if (response.neverAnswer)
        return;

    // The client may hang up during a delay, which deletes the socket; the QPointer is then null
    // where a plain pointer would dangle.
    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, response] {
        if (!guarded)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                          + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // Only a negative claim means the body's own size, so 0 can be claimed. Claiming 100 for a
        // body of 40 bytes makes the client see the answer cut short.
        const qsizetype length = response.claimedLength >= 0 ? response.claimedLength : response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.neverFinish) {
            // Rounds down: a body of 5 bytes sends 2, and the socket stays open.
            guarded->write(head + response.body.left(response.body.size() / 2));
            return;
        }
        guarded->write(head + response.body);
        // Closes only after the bytes written above have gone out.
        guarded->disconnectFromHost();
    };
    // With this server as the timer's context, a delayed answer is dropped if the server is
    // destroyed first.
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}

} // namespace quillmar::testing
