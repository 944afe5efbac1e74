#pragma once

#include "follows/feed_item.h"

#include <QList>
#include <QString>
#include <QUrl>

#include "platform/http.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

// Called with the host of the address given to discovery when a feed there
// turns out to come from the Substack newsletter platform (the application
// passes markSubstackHost).
using NewsletterHostMark = std::function<void(const std::optional<QString>& host)>;

// The RSS and Atom feeds a page announces in its link tags, absolute, in page
// order, duplicates kept. Linear in the page, whatever it holds.
QList<QUrl> alternateFeedLinks(const QString& html, const QUrl& base);

// Finds the feed of the publication that `url` belongs to: the feeds its home
// page announces, then the usual feed paths, then feeds of the address's
// first path segment; the first that answers with wanted items gives them
// (1 to 12, newest first). Each request has `timeout`; one at a time.
// `stopped`, asked before each request, ends the search with nothing once it
// answers true (a request under way still runs to its time limit).
// `allowed` guards every address asked and each redirect.
QCoro::Task<std::optional<QList<FeedItem>>> discoverFeed(QUrl url, std::chrono::milliseconds timeout,
                                                        NewsletterHostMark markNewsletterHost = {},
                                                        std::function<bool()> stopped = {},
                                                        AddressTest allowed = {});

// What a discovery found, and whether any of its requests got an HTTP answer
// at all, whatever its status: with none, the network failed and the answer
// says nothing about the site.
struct FeedDiscovery {
    std::optional<QList<FeedItem>> items;
    bool answered = false;
};
QCoro::Task<FeedDiscovery> discoverFeedAnswering(QUrl url, std::chrono::milliseconds timeout,
                                                 NewsletterHostMark markNewsletterHost = {},
                                                 std::function<bool()> stopped = {},
                                                 AddressTest allowed = {});

namespace detail {

// The site root of `url` (scheme, host, port, "/"), or an empty URL when `url` is
// not a web address.
QUrl siteRoot(const QUrl& url);

inline constexpr qsizetype MaxAnnouncedFeeds = 8;

// The addresses discovery tries, in order, before duplicates are dropped:
// the first 8 feeds the root page announces, then the usual paths.
// `rootPage` is the text of the root page when it could be read.
QList<QUrl> discoveryCandidates(const QUrl& url, const QUrl& root, const std::optional<QString>& rootPage);

} // namespace detail
} // namespace quillmar
