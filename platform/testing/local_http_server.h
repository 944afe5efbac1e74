#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <utility>

namespace quillmar::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a
// fixed response or a handler's. Every connection is closed after its answer.
class LocalHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length is added
        bool neverAnswer = false; // keep the connection open and say nothing
        qsizetype claimedLength = -1; // a Content-Length other than the body's, to cut it short
        int delayMs = 0;        // wait this long before answering
        bool neverFinish = false; // send the headers and half the body, then stall

        static Response html(QByteArray body, int status = 200);
        static Response text(QByteArray body, QByteArray contentType);
        static Response redirect(const QString& location, int status = 302);
    };

    // The request line's path (with its query), the request's headers and
    // its whole head as it came (request line and headers, as sent).
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray head;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);

    // Paths are matched whole, query included when the route names one, else
    // without it. Unknown paths answer 404.
    void route(const QString& path, Response response);
    void route(const QString& path, Handler handler);

    // `host` may name another spelling of this machine (localhost), to
    // stand for a second site.
    QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    quint16 port() const { return m_server.serverPort(); }
    // How many requests reached `path` (matched as routes are).
    int hits(const QString& path) const { return m_hits.value(path); }
    const QList<Request>& requests() const { return m_requests; }
    // The requests' paths as sent and their raw heads, in order.
    QList<QByteArray> paths() const;
    QList<QByteArray> heads() const;
    void forgetRequests() { m_requests.clear(); }

private:
    void accept();
    void answer(class QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    QHash<QString, int> m_hits;
    QList<Request> m_requests;
};

} // namespace quillmar::testing
