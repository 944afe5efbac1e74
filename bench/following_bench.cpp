// The Follows window's lists and the latest popup's row marks over the
// 10,000-article library: the window makes its lists again at every change,
// the popup its marks.
#include "bench/library_fixture.h"

#include "follows/following.h"
#include "follows/latest.h"
#include "follows/state/follows.h"
#include "platform/clock.h"
#include "store/library.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

Library& followedLibrary()
{
    static Library library(bench::libraryFixture(10000).folder);
    static bool filled = false;
    if (!filled) {
        filled = true;
        const QList<Article>& articles = library.articles();
        // 40 sources, each having seen a run of the newest articles.
        for (int i = 0; i < 40; ++i) {
            FollowState state{QUrl(QStringLiteral("https://www.example-%1.org/").arg(i))};
            state.checked = articles.first().savedAt;
            for (int k = i; k < 400; k += 40)
                state.seen << articleURLKey(articles.at(k).url);
            if (i % 10 == 0)
                state.name = QStringLiteral("Source %1").arg(i);
            library.follows().setState(QStringLiteral("example weekly %1").arg(i), state);
        }
    }
    return library;
}

void BM_FollowingViewModel(benchmark::State& state)
{
    Library& library = followedLibrary();
    FakeClock clock(library.articles().first().savedAt.addDays(1));
    FollowingView view(library);
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.rows());
        benchmark::DoNotOptimize(view.paperLists());
        benchmark::DoNotOptimize(view.suggestions());
    }
}
BENCHMARK(BM_FollowingViewModel)->Unit(benchmark::kMillisecond);

void BM_LatestRowMarks(benchmark::State& state)
{
    Library& library = followedLibrary();
    QList<QUrl> urls;
    for (int i = 0; i < 12; ++i) {
        // Half saved, half not.
        urls << (i % 2 ? library.articles().at(i * 700).url
                       : QUrl(QStringLiteral("https://www.example-3.org/stories/new-%1").arg(i)));
    }
    const QSet<QUrl> asked{urls.first()};
    benchmark::DoNotOptimize(latestMark(library, urls.first(), asked)); // the index is made at the first lookup
    for (auto _ : state) {
        for (const QUrl& url : urls)
            benchmark::DoNotOptimize(latestMark(library, url, asked));
    }
}
BENCHMARK(BM_LatestRowMarks)->Unit(benchmark::kMicrosecond);

} // namespace
