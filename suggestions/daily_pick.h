#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "follows/feed_item.h"
#include "platform/http.h"
#include "store/article.h"
#include "suggestions/page_metadata.h"
#include "suggestions/state/daily.h"
#include "suggestions/text_vectors.h"

namespace quillmar {

class Library;
class SentenceEmbedding;

// Subscription magazines and paid analysis letters: a pick there is marked
// unless the user is signed in.
const QStringList& paywalledMagazineHosts();

inline constexpr int dailyPageReads = 14;

// What a pick asks of the world, so tests and the probe can answer instead.
// Every function is called on the main thread.
struct DailyPickWorld {
    // The recent items of the site at a home address (6 s a request), or none.
    std::function<QCoro::Task<std::optional<QList<FeedItem>>>(QUrl)> discover;
    // The head of a page (8 s), or none.
    std::function<QCoro::Task<std::optional<PageMetadata>>(QUrl)> readPage;
    std::function<bool(const QUrl&)> isSignedIn;
    // The sentence embedding of the run; null for word buckets alone.
    std::shared_ptr<const SentenceEmbedding> sense;

    // Discovery, page reads and sign-in over the network and the browser's
    // cookies, with the system's embedding. Every request and redirect must
    // pass `allowed`; empty means dailyAddressAllowed.
    static DailyPickWorld live(AddressTest allowed = {});
};

// Whether an address named in saved text may be read without the user
// asking: a web address off this machine and its network, or on one of the
// `admitted` hosts (lower case).
bool dailyAddressAllowed(const QUrl& url, const QSet<QString>& admitted = {});

// The shelf's test of every address it reads: dailyAddressAllowed with
// nothing admitted, so no site of this machine or its network is read for
// it, even one the user follows.
AddressTest dailyAddressTest(Library& library);

// Copies of what the shelf knows, handed to one run.
struct DailyPickInput {
    QList<Article> articles; // the library's order, newest saved first
    QSet<QString> libraryKeys;
    QSet<QString> seenKeys;
    QStringList declined;
    QStringList praised;
    int count = 3;
};

struct DailyPickResult {
    QList<DailyRead> picks; // best first
    QStringList sources;    // the hosts linked most often, most first
    int reads = 0;          // page reads made
};

// Chooses up to `count` reads the user has not saved. The counting and
// scoring run off the main thread; the network waits on it. Never fails: at
// worst the answer has no picks.
QCoro::Task<DailyPickResult> pickDailyReads(DailyPickInput input, DailyPickWorld world);

namespace detail {
// score × 1000 rounded half away from zero, over 1000.
double roundedScore(double score);
// Whether a candidate's vector says what a pick already says: a cosine
// similarity above 0.45 with any of `picked`.
bool tooCloseToPicked(const TextVector& candidate, const std::vector<TextVector>& picked);
} // namespace detail

} // namespace quillmar
