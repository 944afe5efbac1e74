#pragma once

// Following and the follow check: the operations over a library's Follows
// that read feeds or the articles. All run on the main thread; each suspends
// only while a feed is read (or, in the check, an item is saved).

#include "follows/feed_item.h"
#include "follows/papers.h"
#include "store/article.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

class Follows;
class Library;
struct FollowState;

using FeedItems = std::optional<QList<FeedItem>>;

// How feeds are read: the network by default, fakes in tests.
struct FeedReads {
    // A site's feed found from one of its pages (discoverFeed).
    std::function<QCoro::Task<FeedItems>(QUrl page, std::chrono::milliseconds timeout)> discover;
    // A known feed read (fetchFeedItems).
    std::function<QCoro::Task<FeedItems>(QUrl feed, std::chrono::milliseconds timeout)> fetch;

    // The network. Each read is one the user follows or asks to follow, so
    // it may reach the read address's own origin even on this machine or its
    // network, and nothing else there, redirects included. Feeds made by
    // the newsletter platform mark their publication's host (markSubstackHost).
    static FeedReads network();
};

// The origins (webOrigin) a follow names: its source's and its feed's. Of
// this machine and its network, only these may be reached by loads made for
// that follow, and by no load made for anything else.
QSet<QString> followOrigins(const FollowState& state);

// How the check saves an item: quietly, as a follow arrival, its page held
// off this machine and its network but for `admitted` (the origins of the
// follow that listed it). The answer is the article, or none on failure.
using SaveFollowedItem = std::function<QCoro::Task<std::optional<Article>>(QUrl item, QSet<QString> admitted)>;

// The saver of the application and the probe: saving's saveLink through the
// shared page extractor, guarded as above.
SaveFollowedItem guardedFollowSaver(Library& library);

// How long a new follow waits for its feed, and the check for each feed.
inline constexpr std::chrono::seconds FollowWait{12};
inline constexpr std::chrono::seconds CheckWait{10};
// A source is looked at no more often than this.
inline constexpr qint64 CheckIntervalSeconds = 3000;
// Saves per source and sweep, unless a paper's section brings whole issues.
inline constexpr int NewItemLimit = 5;
// An item whose save failed this many times is given up: it becomes seen
// and no longer waits, though its count stays in `tries` while the feed
// lists it.
inline constexpr int SaveTries = 3;
// The most keys a state's `seen` keeps after a check.
inline constexpr qsizetype MaxSeenKeys = 80;

bool isSectionFollowed(const QString& publication, const PaperSection& section, const Follows& follows);

// The name a site followed by its address is recorded under. Names are keys,
// and two sites may go by one name (two sites of this machine on different
// ports are both "127.0.0.1"): a name taken by another site gets the new
// site's host (and port) after it, "127.0.0.1 (127.0.0.1:8081)". When the
// name is taken by this same site, `already` says it is followed already.
struct FollowName {
    QString name;
    bool already = false;
};
FollowName nameToFollow(const QString& name, const QUrl& url, const QMap<QString, FollowState>& states);

// Records the follow at once, primes it with the keys of what its feed lists
// now, and completes it only while its key remains. False when no feed
// answered; the state recorded is then removed again.
QCoro::Task<bool> followSource(Follows& follows, QString name, QUrl url, FeedReads reads = FeedReads::network());
QCoro::Task<bool> followSection(Follows& follows, QString paperName, PaperSection section,
                                FeedReads reads = FeedReads::network());
void unfollowSection(Follows& follows, const QString& paperName, const PaperSection& section);

// One sweep over the library's follows: each source due is read and its new
// items saved, oldest first, at most five. A call while a sweep runs only
// reloads the files.
QCoro::Task<> checkFollows(Library& library, bool force, SaveFollowedItem save,
                           FeedReads reads = FeedReads::network());

// What the window's triggers call: a check (not forced) in a task of its
// own, unless one is running. A trigger while a sweep runs joins it: it
// neither reloads the files nor writes a line of its own.
void startFollowCheck(Library& library, SaveFollowedItem save, FeedReads reads = FeedReads::network());

namespace detail {

// The items of one source to save, oldest first. `inLibrary` answers whether
// an article has the item's URL key. Items on this machine or its network are
// left out unless `admitted` (the follow's own origins) names them. `limit`
// none: all.
QList<FeedItem> chooseNewItems(const QList<FeedItem>& items, const QSet<QString>& seen,
                               const QSet<QString>& dismissed, const std::function<bool(const QUrl&)>& inLibrary,
                               std::optional<int> limit, const QSet<QString>& admitted);

// No limit for a feed that a catalogue section marked whole reads.
std::optional<int> newItemLimit(const std::optional<QUrl>& feed);

} // namespace detail
} // namespace quillmar
