#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class QIODevice;

namespace quillmar {

// Whether an address may be requested (see HttpRequest::allowed).
using AddressTest = std::function<bool(const QUrl&)>;

// One request through the program's only way out to the network. Only http
// and https addresses are fetched, redirects included; every request carries
// its own user agent, deadline and size cap.
struct HttpRequest {
    QUrl url;
    // The identity the caller presents (the follows use the browser identity).
    QByteArray userAgent;
    // Further request headers, sent as given.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The whole exchange, redirects included, must finish within this time.
    int timeoutMs = 30000;
    // The most body bytes read. Past it the request fails with TooLarge, or,
    // with keepHead set, stops there and answers with the first maxBytes bytes.
    qint64 maxBytes = 10 * 1024 * 1024;
    bool keepHead = false;
    // Redirects followed (to http and https only) before giving up.
    int maxRedirects = 10;
    // Asked for the first address and every redirect before it is requested;
    // a refusal ends the request with NotWeb or BadRedirect. Automatic reads
    // of addresses found in saved text use it to keep off this machine and
    // its network. Every web address by default.
    AddressTest allowed;
};

// Any HTTP answer, whatever its status: callers decide which statuses count.
struct HttpResponse {
    int status = 0;
    // The address that answered, after redirects.
    QUrl finalUrl;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // True when keepHead cut the body at maxBytes.
    bool truncated = false;

    // The first header of that name (compared ignoring case), or empty.
    QByteArray header(const QByteArray& name) const;
};

struct HttpError {
    enum class Code {
        NotWeb,           // the address is not http or https
        BadRedirect,      // a redirect pointed elsewhere than http or https
        TooManyRedirects,
        TimedOut,
        TooLarge,
        Network,          // no HTTP answer: refused, reset, name or TLS failure
        Cancelled,        // a download ended by its DownloadCancel
    };
    Code code = Code::Network;
    QString text;
};

// GET the address. Runs on the calling thread's event loop (the main thread in
// the application); each thread gets its own network access manager.
[[nodiscard]] QCoro::Task<Result<HttpResponse, HttpError>> fetch(HttpRequest request);

// Ends a download before its end: cancel() aborts the transfer at once, and
// the download fails with Cancelled. Main thread only.
class DownloadCancel final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool cancelled() const { return m_cancelled; }

signals:
    void cancelRequested();

private:
    bool m_cancelled = false;
};

// A body too large to hold in memory, streamed to a device as it arrives.
// Only the body of a 200 answer is written; other answers are read and
// dropped. `request.maxBytes` caps the body (TooLarge, nothing read past it);
// `request.timeoutMs` is the longest the server may stay silent, not the
// whole exchange, which may take minutes.
struct HttpDownload {
    HttpRequest request;
    QIODevice* sink = nullptr;
    // Asked for the first address and every redirect, with the request's
    // own test; a refusal ends the download with NotWeb or BadRedirect. All
    // web addresses by default.
    std::function<bool(const QUrl&)> allowed;
    // Bytes written so far and the announced length (-1 when none).
    std::function<void(qint64 written, qint64 expected)> progress;
    // Ends the download when cancelled; none: it runs to its end.
    QPointer<DownloadCancel> cancel;
};

struct HttpDownloadAnswer {
    int status = 0;
    QUrl finalUrl;
    qint64 expected = -1; // the Content-Length, when one was sent
    qint64 written = 0;
};

[[nodiscard]] QCoro::Task<Result<HttpDownloadAnswer, HttpError>> download(HttpDownload download);

} // namespace quillmar
