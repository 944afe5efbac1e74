/*
 * Fetches web addresses with GET as coroutines, either into memory (fetch) or streamed to a device
 * (download). Both run a loop with one request per pass and follow redirects themselves, so that
 * each new address is tested before it is requested. Signal handlers write into a small state
 * object made for that pass; when a limit is hit they set a flag and abort the reply. Once the
 * reply has finished, the coroutine turns the flags into an error first, and only then looks at
 * Qt's own error and the status.
 */
#include "platform/http.h"

#include "platform/address.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quillmar {
namespace {

QNetworkAccessManager& accessManager()
{
    // A manager belongs to one thread. The main thread's dies with the
    // application; another thread's lives as long as the process, which is
    // cheap for the few threads that ever fetch.
    thread_local QPointer<QNetworkAccessManager> manager;
    // The QPointer turns null when the application deletes the manager, so a later call makes a
    // new one instead of using a dead pointer.
    if (!manager) {
        QObject* parent = nullptr;
        // A QObject's parent must live in the same thread, so only the main thread's manager can
        // belong to the application.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            parent = QCoreApplication::instance();
        manager = new QNetworkAccessManager(parent);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager;
}

HttpError failure(HttpError::Code code, const QString& text)
{
    return HttpError{code, text};
}

bool isRedirect(int status)
{
    // Other 3xx statuses, such as 304, go back to the caller as plain answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop collected. Shared with the reply's signal handlers, which may
// outlive nothing: the reply is deleted before the hop returns.
struct Hop {
    QByteArray body;
    qint64 maxBytes = 0;
    bool keepHead = false;
    bool truncated = false;
    bool tooLarge = false;
    bool timedOut = false;
};

// Moves what has arrived into the hop and stops the reply once the cap is passed. With maxBytes
// 10, a body of 8 and 5 more bytes make 13: keepHead cuts that to 10, otherwise the body is
// emptied and the hop is too large. Exactly 10 bytes still pass.
void take(Hop& hop, QNetworkReply* reply)
{
    // fetch calls this once more after the reply has finished; a body already cut or refused must
    // not grow again.
    if (hop.truncated || hop.tooLarge)
        return;
    hop.body += reply->readAll();
    if (hop.body.size() <= hop.maxBytes)
        return;
    if (hop.keepHead) {
        hop.body.truncate(hop.maxBytes);
        hop.truncated = true;
    } else {
        hop.body.clear();
        hop.tooLarge = true;
    }
    // The flags are set before this because abort() emits finished(), on which the waiting
    // coroutine resumes and reads them.
    reply->abort();
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The request is taken by value so that it lives in the coroutine's frame across every wait,
// whatever the caller does with its own.
QCoro::Task<Result<HttpResponse, HttpError>> fetch(HttpRequest request)
{
    if (!isWebAddress(request.url))
        co_return failure(HttpError::Code::NotWeb, QStringLiteral("Only web addresses can be fetched."));
    if (request.allowed && !request.allowed(request.url))
        co_return failure(HttpError::Code::NotWeb, QStringLiteral("This address cannot be fetched."));

    // Made once, outside the loop, so that all hops share it: of 30000 ms, a first hop that takes
    // 12000 leaves 18000 for the next. The clamp matters for -1, which QDeadlineTimer would take
    // as "never expires".
    const QDeadlineTimer deadline(std::max(0, request.timeoutMs));
    QUrl url = request.url;
    // Counts the redirects already followed. With maxRedirects 10, up to 11 requests are made;
    // with 0, the first redirect is an error.
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest hopRequest(url);
        hopRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!request.userAgent.isEmpty())
            hopRequest.setRawHeader("User-Agent", request.userAgent);
        // Set after the user agent, and setRawHeader replaces an earlier value, so a "User-Agent"
        // in this list wins over request.userAgent.
        for (const auto& [name, value] : request.headers)
            hopRequest.setRawHeader(name, value);

        auto hop = std::make_shared<Hop>();
        hop->maxBytes = std::max<qint64>(0, request.maxBytes);
        hop->keepHead = request.keepHead;

        QNetworkReply* reply = accessManager().get(hopRequest);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [hop, reply] { take(*hop, reply); });
        // The deadline covers the whole exchange; a server that trickles bytes
        // cannot stretch it.
        QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), reply, [hop, reply] {
            // The reply is the timer's context object, so once the reply is deleted this no longer
            // runs.
            hop->timedOut = true;
            reply->abort();
        });
        if (!reply->isFinished())
            co_await reply;
        // Picks up bytes that no readyRead has delivered yet.
        take(*hop, reply);

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        HttpResponse response;
        response.status = status;
        response.finalUrl = url;
        response.headers = reply->rawHeaderPairs();
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        // All that is needed has been copied out by now. Deletion is deferred because the
        // coroutine may be running inside one of the reply's own signals.
        reply->deleteLater();

        // Our own abort also leaves an error on the reply, so the flags come before the general
        // error test; otherwise a body past the cap would be reported as a network failure.
        if (hop->tooLarge)
            co_return failure(HttpError::Code::TooLarge, QStringLiteral("The answer is too large."));
        // A body already cut at the cap is a complete answer, even if the deadline passed just
        // afterwards.
        if (hop->timedOut && !hop->truncated)
            co_return failure(HttpError::Code::TimedOut, QStringLiteral("The server took too long to answer."));
        // An HTTP error status still counts as an answer; only a missing status
        // (no HTTP exchange at all) is a failure of the network.
        if (status == 0)
            co_return failure(HttpError::Code::Network, errorText);
        // A connection lost after the status line leaves a body cut short:
        // that is a failure, not an answer. (Errors from 200 up stand for HTTP
        // statuses, which are answers; our own stop at the cap is not a loss.)
        if (error != QNetworkReply::NoError && int(error) < 200 && !hop->truncated)
            co_return failure(HttpError::Code::Network, errorText);

        // A redirect status without a Location leads nowhere and is returned as an ordinary
        // answer.
        if (isRedirect(status) && !response.header("Location").isEmpty()) {
            // Location may be relative: "d" in an answer from path /b/c leads to /b/d.
            const QUrl next = url.resolved(QUrl::fromEncoded(response.header("Location").trimmed()));
            if (!isWebAddress(next))
                co_return failure(HttpError::Code::BadRedirect, QStringLiteral("The server sent the request elsewhere than the web."));
            if (request.allowed && !request.allowed(next))
                co_return failure(HttpError::Code::BadRedirect, QStringLiteral("The server sent the request elsewhere."));
            if (redirects >= request.maxRedirects)
                co_return failure(HttpError::Code::TooManyRedirects, QStringLiteral("The server sent the request round too many times."));
            if (deadline.hasExpired())
                co_return failure(HttpError::Code::TimedOut, QStringLiteral("The server took too long to answer."));
            url = next;
            continue;
        }
        response.body = std::move(hop->body);
        response.truncated = hop->truncated;
        co_return response;
    }
}

void DownloadCancel::cancel()
{
    // Set before the signal. The signal stops a transfer that is running, while the flag stops one
    // that has not started or is between two hops. Nothing resets it, so each download needs its
    // own object.
    m_cancelled = true;
    emit cancelRequested();
}

// Bytes already written stay in the sink when the download fails, so the caller must discard them.
QCoro::Task<Result<HttpDownloadAnswer, HttpError>> download(HttpDownload job)
{
    // The one test for the first address and for redirects. The web check comes first, so the
    // callers' tests see only http and https addresses, and a test left empty refuses nothing.
    const auto allowed = [&](const QUrl& url) {
        return isWebAddress(url) && (!job.allowed || job.allowed(url)) &&
               (!job.request.allowed || job.request.allowed(url));
    };
    if (!allowed(job.request.url))
        co_return failure(HttpError::Code::NotWeb, QStringLiteral("This address cannot be fetched."));

    QUrl url = job.request.url;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest hopRequest(url);
        hopRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!job.request.userAgent.isEmpty())
            hopRequest.setRawHeader("User-Agent", job.request.userAgent);
        for (const auto& [name, value] : job.request.headers)
            hopRequest.setRawHeader(name, value);

        // Made anew for each hop, so the dropped body of a redirect does not count against the cap
        // of the answer that follows.
        struct Stream {
            int status = 0;
            qint64 expected = -1;
            qint64 written = 0;
            qint64 dropped = 0;
            bool tooLarge = false;
            bool timedOut = false;
            bool writeFailed = false;
            bool cancelled = false;
        };
        auto stream = std::make_shared<Stream>();
        if (job.cancel && job.cancel->cancelled())
            co_return failure(HttpError::Code::Cancelled, QStringLiteral("The download was cancelled."));
        const qint64 cap = std::max<qint64>(0, job.request.maxBytes);
        QNetworkReply* reply = accessManager().get(hopRequest);
        // A child of the reply, so it goes when the reply does. Each arrival of data restarts it:
        // with 30000 ms, a server that sends something every 20 seconds is never cut off.
        auto* silence = new QTimer(reply);
        silence->setSingleShot(true);
        silence->setInterval(std::max(0, job.request.timeoutMs));
        QObject::connect(silence, &QTimer::timeout, reply, [stream, reply] {
            stream->timedOut = true;
            reply->abort();
        });
        silence->start();
        if (job.cancel)
            QObject::connect(job.cancel, &DownloadCancel::cancelRequested, reply, [stream, reply] {
                stream->cancelled = true;
                reply->abort();
            });
        const auto take = [stream, reply, cap, silence, &job] {
            // After one of these stops nothing more may reach the sink, though the call after the
            // wait still comes through here.
            if (stream->tooLarge || stream->writeFailed)
                return;
            silence->start();
            if (stream->status == 0)
                stream->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool keep = stream->status == 200;
            const qint64 before = keep ? stream->written : stream->dropped;
            // Never more than the cap is read.
            const qint64 room = cap - before;
            // Compared before reading: with a cap of 100 and 90 bytes written there is room for
            // 10, so 15 waiting bytes end the download unread, while exactly 10 are accepted.
            const qint64 available = reply->bytesAvailable();
            if (available > room) {
                stream->tooLarge = true;
                reply->abort();
                return;
            }
            const QByteArray bytes = reply->read(available);
            if (!keep) {
                stream->dropped += bytes.size();
                return;
            }
            // A short count, or -1 on error, means that the device did not take everything.
            if (job.sink->write(bytes) != bytes.size()) {
                stream->writeFailed = true;
                reply->abort();
                return;
            }
            stream->written += bytes.size();
            if (job.progress)
                job.progress(stream->written, stream->expected);
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [stream, reply] {
            stream->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                stream->expected = length.toLongLong();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        if (!reply->isFinished())
            co_await reply;
        // Drains what is left after the last readyRead, so that the written count below is final.
        take();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        HttpDownloadAnswer answer;
        answer.status = status;
        answer.finalUrl = url;
        answer.expected = stream->expected;
        answer.written = stream->written;
        const QByteArray location = reply->rawHeader("Location");
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        reply->deleteLater();

        // As in fetch, our own stops are told apart before Qt's error is looked at; a cancel takes
        // precedence over the others.
        if (stream->cancelled)
            co_return failure(HttpError::Code::Cancelled, QStringLiteral("The download was cancelled."));
        if (stream->tooLarge)
            co_return failure(HttpError::Code::TooLarge, QStringLiteral("The answer is too large."));
        if (stream->timedOut)
            co_return failure(HttpError::Code::TimedOut, QStringLiteral("The server took too long to answer."));
        if (stream->writeFailed)
            co_return failure(HttpError::Code::Network, QStringLiteral("The download could not be stored."));
        // A 404 carries Qt error 203 and so passes as an answer with nothing written, while a
        // connection lost midway has a code below 200 and fails.
        if (status == 0 || (error != QNetworkReply::NoError && int(error) < 200))
            co_return failure(HttpError::Code::Network, errorText);
        if (isRedirect(status) && !location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(location.trimmed()));
            if (!allowed(next))
                co_return failure(HttpError::Code::BadRedirect, QStringLiteral("The server sent the request elsewhere."));
            if (redirects >= job.request.maxRedirects)
                co_return failure(HttpError::Code::TooManyRedirects, QStringLiteral("The server sent the request round too many times."));
            // The sink is still untouched here, since only a 200 body is written to it.
            url = next;
            continue;
        }
        co_return answer;
    }
}

} // namespace quillmar
