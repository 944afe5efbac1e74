/*
 * Sorts publishers by host into fast ones and ones whose pace is known, using a built-in domain
 * set and two lists kept in the settings. learnPublisherPace() runs a discovery, hands the items
 * to noteFastPublisher(), which may record the host as fast, and then records it as paced if there
 * was an answer. A host measured as fast therefore lands in both lists. The set of hosts under
 * measurement is shared without a lock, so everything here belongs on the main thread.
 */
#include "follows/pace.h"

#include "follows/discovery.h"
#include "platform/address.h"
#include "platform/defaults.h"
#include "saving/signed_in.h"

namespace quillmar {
namespace {

const QString FastPublishersKey = QStringLiteral("fastPublishers");
const QString PacedPublishersKey = QStringLiteral("pacedPublishers");
constexpr int PaceItems = 10;
// 48 hours, in seconds.
constexpr qint64 PaceSpanSeconds = 172800;

QSet<QString> settingsSet(const QString& key)
{
    const QStringList list = Defaults::shared().stringList(key);
    return QSet<QString>(list.begin(), list.end());
}

bool isBuiltInFast(const QString& key)
{
    for (const QString& domain : fastPublisherDomains()) {
        // Matches the domain or a subdomain of it: "news.bbc.co.uk" has a dot before "bbc.co.uk"
        // and matches, while "notbbc.co.uk" has a "t" there and doesn't. The size test keeps the
        // index in range.
        if (key == domain || (key.size() > domain.size() && key.endsWith(domain) && key[key.size() - domain.size() - 1] == u'.'))
            return true;
    }
    return false;
}

QSet<QString>& measuring()
{
    // Lives as long as the process and isn't stored, so a measurement cut short by quitting leaves
    // nothing behind.
    static QSet<QString> hosts;
    return hosts;
}

} // namespace

QString publisherKey(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    return host;
}

const QSet<QString>& fastPublisherDomains()
{
    // British and American national papers, a public broadcaster, business
    // and wire services, and a weekly news magazine.
    static const QSet<QString> domains = {
        QStringLiteral("theguardian.com"), QStringLiteral("telegraph.co.uk"), QStringLiteral("thetimes.co.uk"),
        QStringLiteral("independent.co.uk"), QStringLiteral("dailymail.co.uk"), QStringLiteral("nytimes.com"),
        QStringLiteral("washingtonpost.com"), QStringLiteral("wsj.com"), QStringLiteral("usatoday.com"),
        QStringLiteral("bbc.co.uk"), QStringLiteral("bloomberg.com"), QStringLiteral("reuters.com"),
        QStringLiteral("apnews.com"), QStringLiteral("newsweek.com"),
    };
    return domains;
}

PublisherPace PublisherPace::read()
{
    // A snapshot: publishers recorded afterwards don't show in it.
    return {settingsSet(FastPublishersKey), settingsSet(PacedPublishersKey)};
}

bool PublisherPace::isFast(const QUrl& url) const
{
    const QString key = publisherKey(url);
    return isBuiltInFast(key) || fast.contains(key);
}

bool PublisherPace::isPaced(const QUrl& url) const
{
    // Fast counts as paced because the pace is already known and needs no measuring.
    return isFast(url) || paced.contains(publisherKey(url));
}

bool isFastPublisher(const QUrl& url)
{
    const QString key = publisherKey(url);
    return isBuiltInFast(key) || Defaults::shared().stringList(FastPublishersKey).contains(key);
}

bool isPacedPublisher(const QUrl& url)
{
    return isFastPublisher(url) || Defaults::shared().stringList(PacedPublishersKey).contains(publisherKey(url));
}

namespace detail {

void appendToSettingsList(const QString& settingsKey, const QString& key)
{
    // Main thread only, so the read-append-write cannot interleave.
    QStringList list = Defaults::shared().stringList(settingsKey);
    if (list.contains(key))
        return;
    list.append(key);
    Defaults::shared().setValue(settingsKey, list);
}

} // namespace detail

bool noteFastPublisher(const QList<FeedItem>& items, const QUrl& url)
{
    QList<QDateTime> dates;
    for (const FeedItem& item : items) {
        if (item.date)
            dates << *item.date;
    }
    // Undated items can't be placed in time, so twelve items with nine dates prove nothing.
    if (items.size() < PaceItems || dates.size() < PaceItems)
        return false;
    // The span covers all the dated items in whatever order they come: one item a week older than
    // the rest makes the publisher not fast, and so does a span of exactly 48 hours.
    const auto [oldest, newest] = std::minmax_element(dates.begin(), dates.end());
    if (oldest->secsTo(*newest) >= PaceSpanSeconds)
        return false;
    detail::appendToSettingsList(FastPublishersKey, publisherKey(url));
    return true;
}

const QSet<QString>& hostsBeingMeasured()
{
    return measuring();
}

QCoro::Task<> learnPublisherPace(QUrl url, PaceDiscovery discover)
{
    const QString key = publisherKey(url);
    // A second call for a host under measurement returns at once; it doesn't wait for the first to
    // finish.
    if (isPacedPublisher(url) || measuring().contains(key))
        co_return;
    // Must come before the first co_await, since another call can run while this one is suspended.
    measuring().insert(key);
    if (!discover)
        // Measured because the list shows the publication, which no person
        // asked for: nothing on this machine or its network is read.
        discover = [](QUrl page, std::chrono::milliseconds timeout) {
            return discoverFeedAnswering(std::move(page), timeout, markSubstackHost, {}, automaticAddressTest());
        };
    // Passed as a copy, because url is needed again once the answer is in.
    const FeedDiscovery found = co_await discover(url, PaceWait);
    if (found.items)
        noteFastPublisher(*found.items, url);
    // Only an answer measures: with the network down, a later showing tries again.
    if (found.answered)
        detail::appendToSettingsList(PacedPublishersKey, key);
    // Left in the set, the key would block further measuring of this host until the process ends.
    measuring().remove(key);
}

} // namespace quillmar
