/*
 * Ranks pages the user has not saved against a taste drawn from their library, and answers a few
 * of them, no two from one host. pickDailyReads drives the run: gatherOffline turns articles,
 * praise and refusals into vectors and link candidates, discoverInto adds feed items, scoreOffline
 * orders them all, and a last loop filters them and reads pages. Both background stages share one
 * constant Judge, so their vectors can be compared. Gathered is handed on by move, so no two
 * stages work on the same data at once. Scoring has to wait for the last feed, because the mean it
 * subtracts covers every candidate.
 */
#include "suggestions/daily_pick.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

#include "follows/discovery.h"
#include "follows/follow.h"
#include "follows/page_text.h"
#include "follows/state/follows.h"
#include "platform/background_work.h"
#include "store/library.h"
#include "platform/address.h"
#include "platform/clock.h"
#include "saving/signed_in.h"
#include "suggestions/daily_candidates.h"
#include "suggestions/text_vectors.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;

struct TasteEntry {
    TextVector vector;
    double weight = 0;
};

// Everything the counting step makes, handed from one stage to the next.
struct Gathered {
    // Set when no liked text gave a vector; the run then ends before any network request.
    bool nothingToPick = false;
    std::vector<TasteEntry> taste;
    // Refused suggestions, and also library articles with a negative weight.
    std::vector<TextVector> declined;
    QList<Candidate> candidates;
    QStringList sources;
};

// Works on its arguments alone, which lets it run on a pool thread.
Gathered gatherOffline(const DailyPickInput& input, const Judge& judge)
{
    Gathered out;
    // A text without a vector is left out, here and in the loops below, so the later stages can
    // count on every entry having one.
    for (const QString& text : input.declined)
        if (std::optional<TextVector> v = judge.vector(text))
            out.declined.push_back(std::move(*v));
    const bool anyPositive = std::any_of(input.articles.begin(), input.articles.end(),
                                         [](const Article& a) { return articleTasteWeight(a) > 0; });
    const qsizetype taking = std::min<qsizetype>(input.articles.size(), dailyTasteArticles);
    for (qsizetype i = 0; i < taking; ++i) {
        const Article& article = input.articles[i];
        double weight = articleTasteWeight(article);
        // While nothing is liked yet, neutral web articles stand in at 0.3, so that a young
        // library still yields a taste. An article that already has a weight keeps it.
        if (weight == 0 && !anyPositive && article.id != QStringLiteral("welcome") &&
            article.url.scheme().startsWith(QStringLiteral("http")))
            weight = 0.3;
        if (weight == 0)
            continue;
        std::optional<TextVector> v = judge.vector(article.title + QStringLiteral(". ") + article.excerpt);
        if (!v)
            continue;
        // The size of a negative weight is not kept: -0.5 counts like any refused suggestion.
        if (weight > 0)
            out.taste.push_back({std::move(*v), weight});
        else
            out.declined.push_back(std::move(*v));
    }
    for (const QString& text : input.praised)
        if (std::optional<TextVector> v = judge.vector(text))
            out.taste.push_back({std::move(*v), 1.0});
    // Refusals alone say nothing about what to suggest, so they do not keep the run going.
    if (out.taste.empty()) {
        out.nothingToPick = true;
        return out;
    }
    LinkPool pool = gatherLinkPool(input.articles, anyPositive, input.libraryKeys, input.seenKeys);
    out.candidates = std::move(pool.candidates);
    out.sources = std::move(pool.sources);
    return out;
}

// Vectors, the common mean, centring, scores and the order, best first.
Gathered scoreOffline(Gathered in, const Judge& judge)
{
    QSet<QString> keys;
    QList<Candidate> kept;
    // The first candidate with a URL key wins. Links stand before feed items in the list, so a
    // page found both ways stays a link candidate.
    for (Candidate& c : in.candidates) {
        const QString key = articleURLKey(c.url);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        std::optional<TextVector> v = judge.vector(c.text);
        if (!v)
            continue;
        c.vec = std::move(*v);
        kept.append(std::move(c));
    }
    // Candidates, tastes and refusals are all shifted by one mean. What every text has in common
    // then no longer counts as likeness, and the similarities stay comparable.
    std::vector<TextVector> combined;
    for (const Candidate& c : kept)
        combined.push_back(c.vec);
    for (const TasteEntry& t : in.taste)
        combined.push_back(t.vector);
    for (const TextVector& d : in.declined)
        combined.push_back(d);
    // The caller stops at nothingToPick, so there is at least one taste here; the empty case only
    // guards front().
    const TextVector mean = combined.empty() ? TextVector() : meanVector(combined, combined.front().size());
    for (TasteEntry& t : in.taste)
        t.vector = centredVector(t.vector, mean);
    for (TextVector& d : in.declined)
        d = centredVector(d, mean);
    // 400 candidates meet every taste and declined vector: their lengths are
    // summed once.
    std::vector<NormedVector> tasteNormed;
    tasteNormed.reserve(in.taste.size());
    for (const TasteEntry& t : in.taste)
        tasteNormed.push_back(normed(t.vector));
    std::vector<NormedVector> declinedNormed;
    declinedNormed.reserve(in.declined.size());
    for (const TextVector& d : in.declined)
        declinedNormed.push_back(normed(d));
    for (Candidate& c : kept) {
        c.vec = centredVector(c.vec, mean);
        const NormedVector own = normed(c.vec);
        std::vector<double> near;
        near.reserve(in.taste.size());
        // The weight becomes a factor of at most 1.5: 0.3 gives 0.8, 0.5 gives 1, and both 1 and
        // 1.5 give 1.5.
        for (std::size_t i = 0; i < in.taste.size(); ++i)
            near.push_back(normedSimilarity(own, tasteNormed[i]) * std::min(in.taste[i].weight + 0.5, 1.5));
        std::sort(near.begin(), near.end(), std::greater<>());
        // Only the three best matches count, so a page that fits one interest is not held back by
        // the others. With fewer than three the sum is divided by their number: 0.6 and 0.3 give
        // 0.45.
        const std::size_t top = std::min<std::size_t>(3, near.size());
        double sum = 0;
        for (std::size_t i = 0; i < top; ++i)
            sum += near[i];
        double score = top ? sum / double(top) : 0;
        if (!in.declined.empty()) {
            // The closest refusal alone counts, at half: a score of 0.5 with a similarity of 0.4
            // becomes 0.3. A negative similarity is raised to 0, so being unlike a refusal never
            // adds to the score.
            double worst = -1;
            for (const NormedVector& d : declinedNormed)
                worst = std::max(worst, normedSimilarity(own, d));
            score -= std::max(worst, 0.0) / 2;
        }
        c.score = score;
    }
    // Stable, so candidates with equal scores keep their order, links ahead of feed items.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    in.candidates = std::move(kept);
    return in;
}

// Feed items of one source host, as candidates.
QList<Candidate> feedCandidates(const QString& host, const QList<FeedItem>& items, const QSet<QString>& libraryKeys,
                                const QSet<QString>& seenKeys)
{
    // 45 days in seconds. An item of exactly that age is already too old.
    const QDateTime oldest = Clock::now().addSecs(-3'888'000);
    QList<Candidate> out;
    for (const FeedItem& item : items) {
        // An item without a date is dropped, since its age cannot be judged.
        if (!item.date || *item.date <= oldest || isLocalNetworkHost(item.url.host()))
            continue;
        const QString key = articleURLKey(item.url);
        if (libraryKeys.contains(key) || seenKeys.contains(key))
            continue;
        Candidate c;
        c.url = item.url;
        c.text = item.title + QStringLiteral(". ") + item.summary;
        // With a title from the feed, pickDailyReads needs no page read for this candidate.
        c.title = item.title;
        c.summary = item.summary;
        c.site = host;
        c.why = QStringLiteral("linked often in what you read");
        c.pool = 3;
        out.append(c);
    }
    return out;
}

// One discovery, whose candidates join the list as soon as it ends.
QCoro::Task<> discoverInto(QString host, DailyPickWorld world, DailyPickInput const* input,
                           std::shared_ptr<QList<Candidate>> into)
{
    // StrictMode makes a malformed host give an invalid address instead of a repaired one; such a
    // source then adds nothing.
    const QUrl home(QStringLiteral("https://") + host + QStringLiteral("/"), QUrl::StrictMode);
    if (!home.isValid() || home.host().isEmpty())
        co_return;
    auto discovery = world.discover(home);
    const std::optional<QList<FeedItem>> items = co_await discovery;
    // `input` points into the frame of pickDailyReads and stays valid because that coroutine
    // awaits every discovery before it goes on.
    if (items)
        into->append(feedCandidates(host, *items, input->libraryKeys, input->seenKeys));
}

// Tells a home page from an article by its title: for the host "example.com" the title "Example"
// matches, whatever its case. An empty title with an empty site name matches too, so that page is
// passed over.
bool isHomePageTitle(const QString& title, const QString& siteName, const QString& host)
{
    const QString lower = title.toLower();
    return lower == siteName.toLower() || lower == host.section(u'.', 0, 0);
}

} // namespace

const QStringList& paywalledMagazineHosts()
{
    // The pieces form one string, so each but the last has to end in a space, or two hosts would
    // run together.
    static const QStringList hosts = QStringLiteral(
        "newyorker.com theatlantic.com harpers.org newyorkermag.com nybooks.com "
        "lrb.co.uk stratechery.com thediff.co theinformation.com")
                                         .split(u' ', Qt::SkipEmptyParts);
    return hosts;
}

namespace detail {
double roundedScore(double score)
{
    return std::round(score * 1000) / 1000; // std::round takes halves away from zero
}

// Expects vectors centred on the same mean, as scoreOffline leaves them. With nothing picked yet
// the answer is false.
bool tooCloseToPicked(const TextVector& candidate, const std::vector<TextVector>& picked)
{
    return std::any_of(picked.begin(), picked.end(),
                       [&](const TextVector& v) { return cosineSimilarity(candidate, v) > 0.45; });
}
} // namespace detail

namespace {

// The page is parsed off the main thread: a crafted head costs time there.
QCoro::Task<std::optional<PageMetadata>> readPageHead(QUrl url, AddressTest allowed)
{
    auto read = fetchPageText(url, 8s, std::move(allowed));
    const std::optional<QString> page = co_await read;
    if (!page)
        co_return std::nullopt;
    QFuture<std::optional<PageMetadata>> parsing = QtConcurrent::run(&backgroundPool(), parsePageMetadataText, *page);
    co_return co_await parsing;
}

} // namespace

bool dailyAddressAllowed(const QUrl& url, const QSet<QString>& admitted)
{
    return automaticLoadAllowed(url, admitted);
}

AddressTest dailyAddressTest(Library&)
{
    return [](const QUrl& url) { return dailyAddressAllowed(url); };
}

DailyPickWorld DailyPickWorld::live(AddressTest allowed)
{
    // Settled before the lambdas copy it, so discovery and page reads hold to the same test.
    if (!allowed)
        allowed = [](const QUrl& url) { return dailyAddressAllowed(url); };
    DailyPickWorld world;
    world.discover = [allowed](QUrl url) { return discoverFeed(url, 6s, markSubstackHost, {}, allowed); };
    world.readPage = [allowed](QUrl url) { return readPageHead(std::move(url), allowed); };
    world.isSignedIn = [](const QUrl& url) { return quillmar::isSignedIn(url); };
    world.sense = englishSentenceEmbedding();
    return world;
}

// The parameters are taken by value and so live in the coroutine's frame across every wait;
// references from the caller could end before the run does.
QCoro::Task<DailyPickResult> pickDailyReads(DailyPickInput input, DailyPickWorld world)
{
    DailyPickResult result;
    const auto judge = std::make_shared<const Judge>(world.sense);

    // Copies the input, because the discoveries and the last loop still need it here.
    QFuture<Gathered> gathering = QtConcurrent::run(&backgroundPool(), [input, judge] { return gatherOffline(input, *judge); });
    Gathered gathered = co_await gathering;
    if (gathered.nothingToPick)
        co_return result;
    // Has to be copied now, since `gathered` is moved into the scoring stage below.
    result.sources = gathered.sources;

    // Every source is asked at once; each one's items join as it answers.
    auto fromFeeds = std::make_shared<QList<Candidate>>();
    // A QCoro task starts running when it is called, so filling this vector sends the requests and
    // the loop after it only collects the ends.
    std::vector<QCoro::Task<>> discoveries;
    for (const QString& host : gathered.sources)
        discoveries.push_back(discoverInto(host, world, &input, fromFeeds));
    for (QCoro::Task<>& discovery : discoveries)
        co_await discovery;
    gathered.candidates.append(*fromFeeds);

    // `mutable` lets the lambda move its captured data on, so the vectors are not copied again.
    QFuture<Gathered> scoring =
        QtConcurrent::run(&backgroundPool(), [g = std::move(gathered), judge]() mutable { return scoreOffline(std::move(g), *judge); });
    Gathered scored = co_await scoring;

    QSet<QString> pickedHosts;
    std::vector<TextVector> pickedVectors;
    // Best first. A host and a vector are recorded only for an accepted pick, so a rejected
    // candidate leaves its host open to a lower one.
    for (Candidate& c : scored.candidates) {
        if (result.picks.size() >= input.count)
            break;
        const QString host = dailyHostKey(c.url);
        if (pickedHosts.contains(host))
            continue;
        // These tests cost no request, so they come before the page read, which draws on a limited
        // number.
        if (detail::tooCloseToPicked(c.vec, pickedVectors) || urlDateTooOld(c.url, Clock::now()))
            continue;
        if (c.title.isEmpty()) {
            // Goes on instead of stopping: candidates that have a title need no read and can still
            // be picked.
            if (result.reads >= dailyPageReads)
                continue;
            auto read = world.readPage(c.url);
            const std::optional<PageMetadata> page = co_await read;
            // A failed read counts as well, which holds a run to 14 reads in all.
            ++result.reads;
            if (!page || isHomePageTitle(page->title, page->siteName, host))
                continue;
            // 120 days in seconds. A page that names no date passes, unlike a feed item.
            if (page->published && *page->published < Clock::now().addSecs(-10'368'000))
                continue;
            c.title = page->title;
            if (!page->siteName.isEmpty())
                c.site = page->siteName;
            // A description that opens with the first 24 characters of the title, in any case,
            // mostly repeats it and is left out.
            const QString start = page->title.toLower().left(24);
            c.summary = page->description.toLower().startsWith(start) ? QString() : page->description;
        }
        // Comes after the read, because a link's title is known only then.
        if (c.title.size() < 9 || looksLikeJunk(c.title, c.summary, c.site))
            continue;
        // A site name this long, or with such a separator, looks more like a page title, so the
        // host is shown instead.
        if (c.site.size() > 40 || c.site.contains(QStringLiteral(" - ")) || c.site.contains(QStringLiteral(" | ")))
            c.site = host;
        pickedHosts.insert(host);
        pickedVectors.push_back(c.vec);
        DailyRead read;
        read.url = c.url;
        read.title = c.title;
        read.site = c.site;
        read.summary = c.summary;
        read.why = c.why;
        // A world without isSignedIn counts as signed out; calling an empty std::function would
        // throw.
        read.paywalled = hostMatchesList(host, paywalledMagazineHosts()) && !(world.isSignedIn && world.isSignedIn(c.url));
        // Rounded for the answer only; the order was fixed with the full scores.
        read.score = detail::roundedScore(c.score);
        result.picks.append(read);
    }
    co_return result;
}

} // namespace quillmar
