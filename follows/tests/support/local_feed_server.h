/*
 * Answers HTTP requests on the local machine from a table of fixed replies. A new connection gets
 * its own buffer, which fills until the request head is complete; the head is then logged, its
 * path looked up and the reply written before the socket closes. It all runs on signals, so the
 * test must keep an event loop turning.
 */
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace quillmar::testing {

// A small HTTP/1.1 server on 127.0.0.1 for the follows' tests: fixed answers
// by path (query included), one answer per connection. Unknown paths get 404.
class LocalFeedServer final : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    LocalFeedServer()
    {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // port() tells which.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path));
    }

    void answer(const QByteArray& path, Answer answer) { m_answers[path] = std::move(answer); }

    // The paths asked for, in order, and the raw request heads.
    QList<QByteArray> paths;
    QList<QByteArray> heads;

private:
    void serve(QTcpSocket* socket)
    {
        // The head may come in several pieces, so the buffer is shared with the handler and lives
        // as long as the connection to it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            // "GET /feed?page=2 HTTP/1.1" gives "/feed?page=2"; a head without a space gives an
            // empty path.
            const QByteArray path = head.split(' ').value(1);
            paths << path;
            heads << head;
            const Answer answer = m_answers.value(path, Answer{404, "<html>not here</html>", {}});
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
            for (const auto& [name, value] : answer.headers)
                reply += name + ": " + value + "\r\n";
            reply += "\r\n" + answer.body;
            socket->write(reply);
            // Closes only after the bytes still waiting have been written.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QMap<QByteArray, Answer> m_answers;
};

} // namespace quillmar::testing
