/*
 * Serves one fixed page on a loopback port the system picks: construction starts listening,
 * articleURL() reports the port, and answer() gives each waiting socket a handler that replies and
 * closes once a full request head is in.
 */
#include "tools/screenshots/page_server.h"

#include <QTcpSocket>

namespace quillmar::screenshots {

PageServer::PageServer(QByteArray html, QObject* parent) : QTcpServer(parent), m_html(std::move(html))
{
    connect(this, &QTcpServer::newConnection, this, &PageServer::answer);
    listen(QHostAddress::LocalHost);
}

QUrl PageServer::articleURL() const
{
    if (!isListening())
        return QUrl();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/2024/harbour-notes").arg(serverPort()));
}

void PageServer::answer()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request itself does not matter: the answer is written once its
        // head has arrived.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Peeking leaves the bytes buffered, so a head split over two reads is matched whole
            // on the second.
            if (!socket->peek(16384).contains("\r\n\r\n"))
                return;
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(m_html.size()) + "\r\n\r\n" + m_html);
            socket->disconnectFromHost();
        });
    }
}

} // namespace quillmar::screenshots
