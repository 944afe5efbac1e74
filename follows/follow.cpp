#include "follows/follow.h"

#include "follows/discovery.h"
#include "follows/feed_fetch.h"
#include "follows/state/follows.h"
#include "platform/address.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "saving/page_source.h"
#include "saving/save_link.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QPointer>

#include <algorithm>

namespace quillmar {
namespace {

QStringList itemKeys(const QList<FeedItem>& items)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const FeedItem& item : items)
        keys << articleURLKey(item.url);
    return keys;
}

void logFollows(const QString& text)
{
    logLine(QStringLiteral("follows"), text);
}

} // namespace

FeedReads FeedReads::network()
{
    FeedReads reads;
    reads.discover = [](QUrl page, std::chrono::milliseconds timeout) {
        const QString own = webOrigin(page);
        return discoverFeed(std::move(page), timeout, markSubstackHost, {}, automaticAddressTest({own}));
    };
    reads.fetch = [](QUrl feed, std::chrono::milliseconds timeout) {
        const QString own = webOrigin(feed);
        return fetchFeedItems(std::move(feed), timeout, automaticAddressTest({own}));
    };
    return reads;
}

QSet<QString> followOrigins(const FollowState& state)
{
    QSet<QString> origins;
    if (const QString origin = webOrigin(state.source); !origin.isEmpty())
        origins.insert(origin);
    if (state.feed) {
        if (const QString origin = webOrigin(*state.feed); !origin.isEmpty())
            origins.insert(origin);
    }
    return origins;
}

SaveFollowedItem guardedFollowSaver(Library& library)
{
    QPointer<Library> alive(&library);
    return [alive](QUrl url, QSet<QString> admitted) -> QCoro::Task<std::optional<Article>> {
        if (!alive)
            co_return std::nullopt;
        // A followed site's new item loads for no person: it is kept off this
        // machine and its network, but for its own follow's origins.
        AutomaticPageSource source(PageSource::shared(), std::move(admitted));
        auto saving = saveLink(*alive, std::move(url), true, QStringLiteral("follow"), source);
        co_return co_await saving;
    };
}

bool isSectionFollowed(const QString& publication, const PaperSection& section, const Follows& follows)
{
    if (follows.states().contains(followKey(sectionFollowName(publication, section.name))))
        return true;
    const FollowTable& states = follows.states();
    return std::any_of(states.begin(), states.end(), [&](const FollowState& s) { return s.feed == section.feed; });
}

namespace {

// The host without one leading "www." and the port when it is not the
// scheme's own: what tells two sites apart.
QString siteLabel(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    const bool ownPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    return ownPort ? host : host + u':' + QString::number(port);
}

} // namespace

FollowName nameToFollow(const QString& name, const QUrl& url, const FollowTable& states)
{
    const QString site = siteLabel(url);
    const auto takenBy = [&](const QString& candidate) -> std::optional<bool> {
        const auto it = states.constFind(followKey(candidate));
        if (it == states.cend())
            return std::nullopt;
        return siteLabel(it->source) == site;
    };
    const std::optional<bool> named = takenBy(name);
    if (!named)
        return {name, false};
    if (*named)
        return {name, true};
    const QString distinct = name + QStringLiteral(" (") + site + u')';
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? distinct : distinct + u' ' + QString::number(n);
        const std::optional<bool> taken = takenBy(candidate);
        if (!taken || *taken)
            return {candidate, taken.value_or(false)};
    }
}

QCoro::Task<bool> followSource(Follows& follows, QString name, QUrl url, FeedReads reads)
{
    const QString key = followKey(name);
    if (follows.states().contains(key))
        co_return true;
    follows.undrop(key);
    FollowState setUp;
    setUp.source = url;
    setUp.name = name;
    follows.setState(key, setUp);

    QPointer<Follows> alive(&follows);
    const FeedItems items = co_await reads.discover(url, FollowWait);
    if (!alive)
        co_return bool(items);
    if (!items) {
        follows.removeState(key);
        co_return false;
    }
    // Unfollowed meanwhile: the answer still counts, but nothing is recorded.
    if (!follows.states().contains(key))
        co_return true;
    FollowState primed;
    primed.source = url;
    primed.seen = itemKeys(*items);
    primed.checked = Clock::now();
    primed.name = name;
    follows.setState(key, primed);
    follows.save();
    co_return true;
}

QCoro::Task<bool> followSection(Follows& follows, QString paperName, PaperSection section, FeedReads reads)
{
    const QString joined = sectionFollowName(paperName, section.name);
    const QString key = followKey(joined);
    if (isSectionFollowed(paperName, section, follows))
        co_return true;
    follows.undrop(key);
    FollowState setUp;
    setUp.source = section.feed;
    setUp.feed = section.feed;
    setUp.name = joined;
    follows.setState(key, setUp);

    QPointer<Follows> alive(&follows);
    const FeedItems items = co_await reads.fetch(section.feed, FollowWait);
    if (!alive)
        co_return bool(items);
    if (!items) {
        follows.removeState(key);
        co_return false;
    }
    if (!follows.states().contains(key))
        co_return true;
    FollowState primed = setUp;
    primed.seen = itemKeys(*items);
    primed.checked = Clock::now();
    follows.setState(key, primed);
    follows.save();
    co_return true;
}

void unfollowSection(Follows& follows, const QString& paperName, const PaperSection& section)
{
    follows.unfollowSection(paperName, section.name, section.feed);
}

namespace detail {

QList<FeedItem> chooseNewItems(const QList<FeedItem>& items, const QSet<QString>& seen,
                               const QSet<QString>& dismissed, const std::function<bool(const QUrl&)>& inLibrary,
                               std::optional<int> limit, const QSet<QString>& admitted)
{
    // The saver loads what a feed names with the user's sign-ins: a feed
    // must not steer it at this machine or its network, except at the
    // follow's own origins when the user follows a site there.
    QList<FeedItem> fresh;
    for (const FeedItem& item : items) {
        const QString key = articleURLKey(item.url);
        if (seen.contains(key) || dismissed.contains(key) || inLibrary(item.url))
            continue;
        if (!automaticLoadAllowed(item.url, admitted))
            continue;
        fresh << item;
    }
    // Oldest first; undated items count as the distant past.
    std::stable_sort(fresh.begin(), fresh.end(), [](const FeedItem& a, const FeedItem& b) {
        if (!a.date || !b.date)
            return !a.date && b.date;
        return *a.date < *b.date;
    });
    if (limit && fresh.size() > *limit)
        fresh = fresh.mid(fresh.size() - *limit);
    return fresh;
}

std::optional<int> newItemLimit(const std::optional<QUrl>& feed)
{
    if (feed) {
        for (const Paper& paper : allPapers()) {
            for (const PaperSection& section : paper.sections) {
                if (section.whole && section.feed == *feed)
                    return std::nullopt;
            }
        }
    }
    return NewItemLimit;
}

} // namespace detail

QCoro::Task<> checkFollows(Library& library, bool force, SaveFollowedItem save, FeedReads reads)
{
    QPointer<Library> alive(&library);
    QPointer<Follows> follows(&library.follows());
    // Before the reload, so the line tells what this process held when asked.
    logFollows(QStringLiteral("check force=%1 states=%2 sweeping=%3")
                   .arg(force ? 1 : 0)
                   .arg(follows->states().size())
                   .arg(follows->sweeping() ? 1 : 0));
    follows->load();
    if (follows->sweeping() || follows->states().isEmpty())
        co_return;
    follows->setSweeping(true);
    const QDateTime start = Clock::now();

    QList<std::pair<QString, FollowState>> ordered;
    for (auto it = follows->states().begin(); it != follows->states().end(); ++it)
        ordered.append({it.key(), it.value()});
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (!a.second.checked || !b.second.checked)
            return !a.second.checked && b.second.checked;
        return *a.second.checked < *b.second.checked;
    });

    // Plain copies, not structured bindings or a conditional around co_await:
    // g++ 12 mishandles both inside coroutines.
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        const QString key = ordered[index].first;
        const FollowState snapshot = ordered[index].second;
        if (!alive || !follows)
            co_return;
        if (!snapshot.checked)
            continue;
        if (!force && snapshot.checked->secsTo(start) < CheckIntervalSeconds)
            continue;
        logFollows(QStringLiteral("looking at %1").arg(key));
        FeedItems items;
        if (snapshot.feed)
            items = co_await reads.fetch(*snapshot.feed, CheckWait);
        else
            items = co_await reads.discover(snapshot.source, CheckWait);
        if (!alive || !follows)
            co_return;
        if (!items) {
            logFollows(QStringLiteral("no feed for %1").arg(key));
            if (follows->states().contains(key)) {
                FollowState state = follows->states().value(key);
                state.checked = start;
                follows->setState(key, state);
            }
            continue;
        }
        if (!follows->states().contains(key) || follows->dropped().contains(key))
            continue;

        const QSet<QString> seen(snapshot.seen.begin(), snapshot.seen.end());
        const QList<FeedItem> toSave = detail::chooseNewItems(
            *items, seen, follows->dismissed(),
            [&library](const QUrl& url) { return library.articleForURL(url).has_value(); },
            detail::newItemLimit(snapshot.feed), followOrigins(snapshot));
        logFollows(QStringLiteral("%1 has %2 issues, %3 new").arg(key).arg(items->size()).arg(toSave.size()));

        const QStringList keys = itemKeys(*items);
        QHash<QString, int> tries = snapshot.tries.value_or(QHash<QString, int>());
        tries.removeIf([&keys](const auto& entry) { return !keys.contains(entry.key()); });
        QSet<QString> failed;
        for (const FeedItem& item : toSave) {
            const std::optional<Article> saved = co_await save(item.url, followOrigins(snapshot));
            if (!alive || !follows)
                co_return;
            const QString itemKey = articleURLKey(item.url);
            if (saved) {
                tries.remove(itemKey);
                continue;
            }
            const int count = tries.value(itemKey) + 1;
            tries.insert(itemKey, count);
            if (count < SaveTries)
                failed.insert(itemKey);
        }

        QStringList newSeen;
        for (const QString& k : keys) {
            if (!failed.contains(k) && !newSeen.contains(k))
                newSeen << k;
        }
        const QSet<QString> current(newSeen.begin(), newSeen.end());
        for (const QString& k : snapshot.seen) {
            if (!current.contains(k) && !failed.contains(k))
                newSeen << k;
        }
        if (newSeen.size() > MaxSeenKeys)
            newSeen.resize(MaxSeenKeys);

        if (!follows->states().contains(key) || follows->dropped().contains(key))
            continue;
        FollowState state;
        state.source = snapshot.source;
        state.feed = snapshot.feed;
        state.name = snapshot.name;
        state.seen = newSeen;
        state.checked = Clock::now();
        if (!tries.isEmpty())
            state.tries = tries;
        if (!failed.isEmpty() || !tries.isEmpty())
            state.blocked = true;
        follows->setState(key, state);
        follows->save();
    }
    if (follows)
        follows->setSweeping(false);
}

void startFollowCheck(Library& library, SaveFollowedItem save, FeedReads reads)
{
    if (library.follows().sweeping())
        return;
    checkFollows(library, false, std::move(save), std::move(reads));
}

} // namespace quillmar
