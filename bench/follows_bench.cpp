// The main-thread work of following over the 10,000-article library: a
// lookup by address, choosing a source's new items, the Follows window's
// suggestions, and reading a site's name from a crafted home page.
#include "bench/library_fixture.h"

#include "follows/follow.h"
#include "follows/state/follows.h"
#include "follows/suggestions.h"
#include "platform/address.h"
#include "store/library.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

// Times the parts of following that search or walk the articles of a large library. The library is
// made once, at the first call, and kept until the process ends, so the benchmarks that need it
// share one object and whatever it has already built for itself. Inputs are prepared before each
// loop, and a first lookup is made there too where the address index would otherwise be built
// inside the timed part. The site-name benchmark stands apart: it needs no library, only a long
// page of unclosed tags.
Library& fixtureLibrary()
{
    static Library library(bench::libraryFixture(10000).folder);
    return library;
}

void BM_ArticleForURL(benchmark::State& state)
{
    Library& library = fixtureLibrary();
    const QUrl absent(QStringLiteral("https://www.example-7.org/stories/not-there/harbour-notes"));
    benchmark::DoNotOptimize(library.articleForURL(absent)); // the index is made at the first lookup
    for (auto _ : state)
        benchmark::DoNotOptimize(library.articleForURL(absent));
}
BENCHMARK(BM_ArticleForURL)->Unit(benchmark::kMicrosecond);

// What a check's choice cost before the index: every article's key, once.
void BM_URLKeysOfLibrary(benchmark::State& state)
{
    const QList<Article>& articles = fixtureLibrary().articles();
    for (auto _ : state) {
        // Made anew in each iteration, so that the keys go into an empty set; the reserve keeps
        // the cost of growing it out of the insertions.
        QSet<QString> keys;
        keys.reserve(articles.size());
        for (const Article& a : articles)
            keys.insert(articleURLKey(a.url));
        benchmark::DoNotOptimize(keys.size());
    }
}
BENCHMARK(BM_URLKeysOfLibrary)->Unit(benchmark::kMillisecond);

void BM_ChooseNewItems(benchmark::State& state)
{
    Library& library = fixtureLibrary();
    QList<FeedItem> items;
    for (int i = 0; i < 12; ++i) {
        FeedItem item;
        item.title = QStringLiteral("Item %1").arg(i);
        // Half already in the library, half new.
        item.url = i % 2 ? library.articles().at(i * 700).url
                         : QUrl(QStringLiteral("https://www.example-3.org/stories/new-%1").arg(i));
        // The hour follows i, so item 11 is the newest and item 0 the oldest.
        item.date = QDateTime(QDate(2025, 5, 1), QTime(i, 0), Qt::UTC);
        items << item;
    }
    QSet<QString> seen;
    for (int i = 0; i < 80; ++i)
        seen.insert(QStringLiteral("https://example-3.org/stories/old-%1").arg(i));
    const QSet<QString> dismissed = {QStringLiteral("https://example-3.org/stories/new-2")};
    const QUrl source(QStringLiteral("https://www.example-3.org/"));
    const auto inLibrary = [&library](const QUrl& url) { return library.articleForURL(url).has_value(); };
    // Makes the index before the timing starts, since the first lookup builds it.
    inLibrary(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::chooseNewItems(items, seen, dismissed, inLibrary, NewItemLimit, {webOrigin(source)}));
}
BENCHMARK(BM_ChooseNewItems)->Unit(benchmark::kMicrosecond);

void BM_FollowSuggestions(benchmark::State& state)
{
    const QList<Article>& articles = fixtureLibrary().articles();
    FollowTable follows;
    for (int i = 0; i < 40; ++i) {
        FollowState followed;
        followed.source = QUrl(QStringLiteral("https://www.example-%1.org/").arg(i * 7));
        followed.checked = QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC);
        follows.insert(QStringLiteral("example weekly %1").arg(i * 7), followed);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(followSuggestions(articles, follows));
}
BENCHMARK(BM_FollowSuggestions)->Unit(benchmark::kMillisecond);

void BM_SiteNameCrafted(benchmark::State& state)
{
    QString page;
    while (page.size() < 400000)
        page += QStringLiteral("<meta property='og:site_name' x");
    page.truncate(400000);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::siteNameFromPage(page));
    // size() counts UTF-16 units, which equals bytes here because the page is plain ASCII.
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_SiteNameCrafted)->Unit(benchmark::kMillisecond);

} // namespace
