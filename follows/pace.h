#pragma once

// Publisher pace: fast publishers (a torrent of articles a day) are told
// apart from the paced ones whose feeds are worth following or browsing.

#include "follows/discovery.h"
#include "follows/feed_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

// The host lower-cased with one leading "www." removed; empty without a host.
QString publisherKey(const QUrl& url);

// Large daily news publishers, fast from the start.
const QSet<QString>& fastPublisherDomains();

// The two learned lists, read once, for callers that test many addresses.
struct PublisherPace {
    QSet<QString> fast;
    QSet<QString> paced;

    static PublisherPace read();
    bool isFast(const QUrl& url) const;
    bool isPaced(const QUrl& url) const;
};

// Each reads the settings lists once per call.
bool isFastPublisher(const QUrl& url);
bool isPacedPublisher(const QUrl& url);

// Ten or more of the newest dozen items within two days: fast, and recorded.
bool noteFastPublisher(const QList<FeedItem>& items, const QUrl& url);

using PaceDiscovery = std::function<QCoro::Task<FeedDiscovery>(QUrl, std::chrono::milliseconds)>;

inline constexpr std::chrono::seconds PaceWait{8};

// Measures the publisher once for its life: two calls for one publisher at
// once start one discovery. Main thread only.
QCoro::Task<> learnPublisherPace(QUrl url, PaceDiscovery discover = {});

// The publishers being measured now.
const QSet<QString>& hostsBeingMeasured();

namespace detail {
// Appends a key to a settings list unless it is there already.
void appendToSettingsList(const QString& settingsKey, const QString& key);
} // namespace detail

} // namespace quillmar
