// The reading list recomputed at every redraw: one typed character of a
// search, and a switch of tabs, over a library of 10,000 articles.
#include "bench/bench_library.h"
#include "list/list_model.h"
#include "list/runs.h"
#include "platform/defaults.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

ListInputs inputsFor(const BenchLibrary& library, const ListState& state)
{
    ListInputs in;
    in.state = state;
    in.articles = refsTo(library.articles);
    in.publicationOrder = library.publicationOrder;
    in.wordsPerMinute = Defaults::shared().number(QStringLiteral("wordsPerMinute"));
    in.recentlyOpened = recentlyOpened();
    return in;
}

// One more typed character: the list is worked out again from the hits of the
// text typed so far, as the list model does. Arg: characters typed after it.
void BM_ListModelSearch(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    const qsizetype length = state.range(0);
    SearchIndex index;
    index.update(library.articles);
    std::optional<SearchHits> previous;
    for (qsizetype n = 1; n < length; ++n) {
        ListInputs in = inputsFor(library, {.query = library.typed.left(n)});
        previous = computeList(in, library.articles, index, previous ? &*previous : nullptr).hits;
    }
    const ListInputs in = inputsFor(library, {.query = library.typed.left(length)});
    // The narrowed answer must be the plain rule's, article for article.
    if (computeList(in, library.articles, index, &*previous).visible != visibleArticles(in)) {
        state.SkipWithError("narrowed search differs from the full one");
        return;
    }
    qsizetype shown = 0;
    for (auto _ : state) {
        ListValues values = computeList(in, library.articles, index, &*previous);
        shown = values.order.size();
        benchmark::DoNotOptimize(values);
    }
    state.counters["before"] = double(previous->hits.size());
    state.counters["shown"] = double(shown);
    state.SetLabel(library.typed.left(length).toStdString());
}
BENCHMARK(BM_ListModelSearch)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

// A search with nothing to narrow from: the first character (arg 0), and a
// text found nowhere (arg 1). The folded texts are already there.
void BM_ListModelSearchCold(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    SearchIndex index;
    index.update(library.articles);
    const QString query = state.range(0) == 0 ? library.typed.left(1) : QStringLiteral("zqxj");
    const ListInputs in = inputsFor(library, {.query = query});
    qsizetype shown = 0;
    for (auto _ : state) {
        ListValues values = computeList(in, library.articles, index);
        shown = values.order.size();
        benchmark::DoNotOptimize(values);
    }
    state.counters["shown"] = double(shown);
    state.SetLabel(state.range(0) == 0 ? "first character" : "found nowhere");
}
BENCHMARK(BM_ListModelSearchCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Folding the whole library once, before its first search.
void BM_ListModelSearchIndex(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        SearchIndex index;
        index.update(library.articles);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_ListModelSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with bodies as saved pages have them: a link, emphasis or code
// in most paragraphs, each of which is also folded as the reader shows it.
void BM_ListModelSearchIndexMarkedUp(benchmark::State& state)
{
    static const QList<Article> marked = [] {
        QList<Article> articles = BenchLibrary::shared().articles;
        const QString marks[] = {QStringLiteral("[%1](https://example.org/a/long/path/%1.html)"), QStringLiteral("*%1*"),
                                 QStringLiteral("**%1**"), QStringLiteral("`%1`")};
        for (Article& a : articles) {
            QStringList words = a.body.split(u' ');
            for (qsizetype i = 7; i < words.size(); i += 23)
                words[i] = marks[i % 4].arg(words[i]);
            a.body = words.join(u' ');
        }
        return articles;
    }();
    for (auto _ : state) {
        SearchIndex index;
        index.update(marked);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_ListModelSearchIndexMarkedUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// Switching tabs through the list model: Reading (runs), Starred, Archive,
// one tag, and the Reading tab as one list grouped by publication.
void BM_ListModelTabs(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    ListModel model;
    model.setArticles(library.articles, library.publicationOrder);
    const ListState tabs[] = {
        {},
        {.showStarred = true},
        {.showArchive = true},
        {.tagged = QStringLiteral("tag7")},
        {.oneList = true, .groupByPublication = true, .closedPublications = QStringLiteral("publication 3")},
        {.groupByPublication = true, .foldedRuns = QStringLiteral("follow")},
    };
    size_t tab = 0;
    for (auto _ : state) {
        model.setState(tabs[tab]);
        benchmark::DoNotOptimize(model.listOrder().size());
        tab = (tab + 1) % std::size(tabs);
    }
}
BENCHMARK(BM_ListModelTabs)->Unit(benchmark::kMillisecond);

} // namespace
