#pragma once

#include "follows/feed_item.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include "platform/http.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quillmar {

// The one identity every request of the follows (and the daily shelf's page
// fetches) presents: a desktop Safari.
const QByteArray& browserUserAgent();

// The body of an HTTP 200 answer (redirects followed, web addresses only),
// else nothing: errors, time-outs, any other status and bodies over
// MaxFeedBytes all end silently in nothing.
// `allowed` guards the address and each redirect.
QCoro::Task<std::optional<QByteArray>> fetchData(QUrl url, std::chrono::milliseconds timeout,
                                                 AddressTest allowed = {});

// The same, and whether an HTTP answer came at all (any status).
struct FetchedData {
    std::optional<QByteArray> body;
    bool answered = false;
};
QCoro::Task<FetchedData> fetchDataAnswering(QUrl url, std::chrono::milliseconds timeout,
                                            AddressTest allowed = {});

// Whether a failed request still had an HTTP answer behind it.
bool answeredDespite(const HttpError& error);

// The newest wanted items of the feed at `feed` (1 to 12), or nothing.
QCoro::Task<std::optional<QList<FeedItem>>> fetchFeedItems(QUrl feed, std::chrono::milliseconds timeout,
                                                           AddressTest allowed = {});

} // namespace quillmar
