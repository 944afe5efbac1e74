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
    if (!manager) {
        QObject* parent = nullptr;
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

void take(Hop& hop, QNetworkReply* reply)
{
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

QCoro::Task<Result<HttpResponse, HttpError>> fetch(HttpRequest request)
{
    if (!isWebAddress(request.url))
        co_return failure(HttpError::Code::NotWeb, QStringLiteral("Only web addresses can be fetched."));

    const QDeadlineTimer deadline(std::max(0, request.timeoutMs));
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest hopRequest(url);
        hopRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!request.userAgent.isEmpty())
            hopRequest.setRawHeader("User-Agent", request.userAgent);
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
            hop->timedOut = true;
            reply->abort();
        });
        if (!reply->isFinished())
            co_await reply;
        take(*hop, reply);

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        HttpResponse response;
        response.status = status;
        response.finalUrl = url;
        response.headers = reply->rawHeaderPairs();
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        reply->deleteLater();

        if (hop->tooLarge)
            co_return failure(HttpError::Code::TooLarge, QStringLiteral("The answer is too large."));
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

        if (isRedirect(status) && !response.header("Location").isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(response.header("Location").trimmed()));
            if (!isWebAddress(next))
                co_return failure(HttpError::Code::BadRedirect, QStringLiteral("The server sent the request elsewhere than the web."));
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

} // namespace quillmar
