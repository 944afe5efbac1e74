// The list column over 10,000 articles: switching to the Highlights tab,
// with its sections made and the column's first viewport painted.
#include "bench/bench_library.h"
#include "window/content_view.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/window_state.h"

#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

// 3,000 passages in 300 articles spread through the library: sentences of
// varied length, some over the seven lines a row shows, every third with a
// note.
QList<Article> highlightedLibrary()
{
    QList<Article> articles = BenchLibrary::shared().articles;
    int made = 0;
    for (qsizetype i = 7; i < articles.size() && made < 300; i += 33, ++made) {
        Article& a = articles[i];
        const QString& body = a.body;
        for (int h = 0; h < 10; ++h) {
            const qsizetype from = (h * 997) % std::max<qsizetype>(1, body.size() - 1500);
            Highlight highlight;
            highlight.t = body.mid(from, 60 + (h * 137) % 1400);
            highlight.n = h;
            if (h % 3 == 0)
                highlight.note = body.mid(from + 40, 30 + (h * 53) % 300);
            a.highlights.append(highlight);
        }
    }
    return articles;
}

void BM_HighlightsTabFrame(benchmark::State& state)
{
    const QList<Article> articles = highlightedLibrary();
    WindowState windowState;
    ContentView content(windowState, nullptr, {});
    ListColumn column(windowState, content);
    column.list()->setAnimated(false);
    column.resize(310, 760);
    windowState.list().setArticles(articles, BenchLibrary::shared().publicationOrder);
    QImage frame(column.size(), QImage::Format_ARGB32_Premultiplied);
    auto refresh = [&] {
        column.list()->refresh();
        column.refresh();
        column.render(&frame);
    };
    refresh();
    double paintTime = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        content.showTab(QStringLiteral("Reading"));
        refresh();
        state.ResumeTiming();
        clock.start();
        content.showTab(QStringLiteral("Highlights"));
        column.list()->refresh();
        column.refresh();
        const qint64 made = clock.nsecsElapsed();
        column.render(&frame);
        paintTime += double(clock.nsecsElapsed() - made);
    }
    state.counters["paint_ms"] = benchmark::Counter(paintTime / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = double(column.list()->rows().size());
}
BENCHMARK(BM_HighlightsTabFrame)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The column's pieces read again, as at every change of the window (a
// typed character, a selection): tabs and tags, the footer's counts, the
// hint and the empty state, over 10,000 articles (with no library behind
// the window, so without the Tags menu's count).
void BM_ColumnRefresh(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    WindowState windowState;
    ContentView content(windowState, nullptr, {});
    ListColumn column(windowState, content);
    column.resize(310, 760);
    windowState.list().setArticles(library.articles, library.publicationOrder);
    column.refresh();
    for (auto _ : state)
        column.refresh();
}
BENCHMARK(BM_ColumnRefresh)->Unit(benchmark::kMillisecond);

} // namespace
