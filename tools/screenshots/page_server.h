#pragma once

// A page server on 127.0.0.1 for the sign-in pictures: every request gets
// the same article page, so the sheet shows a real load without the network.

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace quillmar::screenshots {

class PageServer final : public QTcpServer {
    Q_OBJECT
public:
    explicit PageServer(QByteArray html, QObject* parent = nullptr);
    // The article's address; empty when no port could be had.
    QUrl articleURL() const;

private:
    void answer();

    QByteArray m_html;
};

} // namespace quillmar::screenshots
