/*
 * Fetches a feed over HTTP under a browser's identity and passes its bytes to the reader. One
 * coroutine makes the request and reduces the outcome to a body and an answered flag; the others
 * build on it, keeping only the body or going on to the items.
 */
#include "follows/feed_fetch.h"

#include "follows/feed_reader.h"
#include "platform/browser_identity.h"
#include "platform/http.h"

namespace quillmar {

bool answeredDespite(const HttpError& error)
{
    // A site that redirects badly or sends too much did answer; a refused,
    // reset or silent connection did not.
    return error.code == HttpError::Code::BadRedirect || error.code == HttpError::Code::TooManyRedirects
        || error.code == HttpError::Code::TooLarge;
}

const QByteArray& browserUserAgent()
{
    // The same Safari the web pages claim, so sites answer as they would a Mac.
    static const QByteArray agent =
        QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                   "Version/")
        + SafariVersion + " Safari/605.1.15";
    return agent;
}

QCoro::Task<std::optional<QByteArray>> fetchData(QUrl url, std::chrono::milliseconds timeout, AddressTest allowed)
{
    co_return (co_await fetchDataAnswering(std::move(url), timeout, std::move(allowed))).body;
}

QCoro::Task<FetchedData> fetchDataAnswering(QUrl url, std::chrono::milliseconds timeout, AddressTest allowed)
{
    HttpRequest request{std::move(url), browserUserAgent()};
    request.allowed = std::move(allowed);
    request.timeoutMs = int(timeout.count());
    // The same limit that readFeedBody applies to the bytes.
    request.maxBytes = MaxFeedBytes;
    auto answer = co_await fetch(std::move(request));
    if (!answer.ok())
        co_return FetchedData{std::nullopt, answeredDespite(answer.error())};
    // Any other status, such as 404 or 204, gives no body but still counts as answered, so
    // discovery can tell a site without a feed from a network that failed.
    if (answer->status != 200)
        co_return FetchedData{std::nullopt, true};
    co_return FetchedData{std::move(answer).value().body, true};
}

QCoro::Task<std::optional<QList<FeedItem>>> fetchFeedItems(QUrl feed, std::chrono::milliseconds timeout,
                                                           AddressTest allowed)
{
    // The address is copied, not moved, because it is needed again below as the base for the
    // feed's relative links.
    const std::optional<QByteArray> body = co_await fetchData(feed, timeout, std::move(allowed));
    if (!body)
        co_return std::nullopt;
    auto reading = readFeedBodyAside(*body, feed);
    co_return co_await reading;
}

} // namespace quillmar
