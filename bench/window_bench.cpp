// The main window's list over 10,000 articles: painting one viewport, one
// typed character of a search as a frame, and making the window up to its
// first painted list; a j step from the reader, and the first typed
// character of a search just after a start, each as the frame it draws.
#include "bench/bench_library.h"
#include "platform/background_work.h"
#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/window_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillmar;

namespace {

constexpr int kListWidth = 310;
constexpr int kListHeight = 760;

// A list view over the bench library, as the window holds it.
struct BenchList {
    WindowState state;
    ContentView content{state, nullptr, {}};
    ListView view{state, content};
    QImage frame{kListWidth, kListHeight, QImage::Format_ARGB32_Premultiplied};

    BenchList()
    {
        const BenchLibrary& library = BenchLibrary::shared();
        state.list().setArticles(library.articles, library.publicationOrder);
        view.setAnimated(false);
        view.resize(kListWidth, kListHeight);
        view.refresh();
    }
    void paint()
    {
        view.viewport()->render(&frame);
    }
};

// One viewport painted: after scrolling a page down (arg 0), after the
// divider moved the column one pixel wider or narrower (arg 1).
void BM_ListViewportPaint(benchmark::State& state)
{
    BenchList list;
    list.paint();
    const bool divider = state.range(0) == 1;
    QScrollBar* bar = list.view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        if (divider) {
            list.view.resize(kListWidth + (step++ % 2 ? 1 : 0), kListHeight);
        } else {
            int next = bar->value() + bar->pageStep();
            if (next >= bar->maximum())
                next = 0;
            bar->setValue(next);
        }
        list.paint();
    }
    state.counters["rows"] = double(list.view.rows().size());
    state.counters["sized"] = double(list.view.measuredCount());
    state.SetLabel(divider ? "divider step" : "page scrolled");
}
BENCHMARK(BM_ListViewportPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A viewport of rows whose title, excerpt and site name are each 1,000,000
// characters (a page that named itself so, or a file written by hand): a
// repaint lays out only what the rows show, well inside a frame's 16 ms.
void BM_ListViewportPaintLongTexts(benchmark::State& state)
{
    QList<Article> articles;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 12; ++i) {
        Article a;
        a.id = QStringLiteral("long-%1").arg(i);
        a.title = QString(1'000'000, QLatin1Char(i % 2 ? 'w' : 'x'));
        a.excerpt = QStringLiteral("words ").repeated(1'000'000 / 6);
        a.site = QString(1'000'000, QLatin1Char('s'));
        a.url = QUrl(QStringLiteral("https://example.com/%1").arg(i));
        a.wordCount = 1000;
        a.savedAt = now.addSecs(-60 * i);
        articles.append(a);
    }
    WindowState windowState;
    ContentView content{windowState, nullptr, {}};
    ListView view{windowState, content};
    QImage frame{kListWidth, kListHeight, QImage::Format_ARGB32_Premultiplied};
    windowState.list().setArticles(articles, {});
    view.setAnimated(false);
    view.resize(kListWidth, kListHeight);
    view.refresh();
    view.viewport()->render(&frame);
    for (auto _ : state) {
        view.viewport()->update();
        view.viewport()->render(&frame);
    }
    state.counters["rows"] = double(view.rows().size());
}
BENCHMARK(BM_ListViewportPaintLongTexts)->Unit(benchmark::kMillisecond);

// One more typed character, as BM_ListModelSearch types it (arg: characters
// typed): the rows made again from the recomputed list, and the viewport
// painted, timed apart.
void BM_SearchKeystrokeFrame(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    const qsizetype length = state.range(0);
    BenchList list;
    list.content.startSearch();
    // The library is folded for searching on a worker as the row opens;
    // its answer comes back through the event loop.
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    for (qsizetype n = 1; n < length; ++n)
        list.content.setQuery(library.typed.left(n));
    double rowsTime = 0;
    double paintTime = 0;
    QElapsedTimer clock;
    bool last = false;
    for (auto _ : state) {
        // Between the text before and the one after, so each pass is one keystroke.
        state.PauseTiming();
        list.content.setQuery(library.typed.left(length - 1));
        list.view.refresh();
        list.state.list().listOrder();
        state.ResumeTiming();
        clock.start();
        list.content.setQuery(library.typed.left(length));
        list.state.list().listOrder();
        const qint64 recomputed = clock.nsecsElapsed();
        list.view.refresh();
        const qint64 rows = clock.nsecsElapsed();
        list.paint();
        const qint64 painted = clock.nsecsElapsed();
        rowsTime += double(rows - recomputed);
        paintTime += double(painted - rows);
        last = true;
    }
    if (last) {
        state.counters["rows_ms"] = benchmark::Counter(rowsTime / 1e6, benchmark::Counter::kAvgIterations);
        state.counters["paint_ms"] = benchmark::Counter(paintTime / 1e6, benchmark::Counter::kAvgIterations);
    }
    state.counters["shown"] = double(list.view.rows().size());
    state.SetLabel(library.typed.left(length).toStdString());
}
BENCHMARK(BM_SearchKeystrokeFrame)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

// Making the main window to its first painted list, the web engine started
// beforehand (the first reader of the process pays for it). The list is
// handed the articles directly, as a started library would publish them.
void BM_MainWindowFirstPaint(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    {
        ReaderView warm;
        warm.resize(400, 300);
        warm.show();
        QCoreApplication::processEvents();
    }
    QImage frame(kListWidth, kListHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(nullptr);
        window->setAnimated(false);
        window->state().list().setArticles(library.articles, library.publicationOrder);
        window->show();
        window->list()->viewport()->render(&frame);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// The reader pane alone, made and shown, for what the window's first paint
// spends on it (each reader has its own page and profile).
void BM_ReaderPaneMade(benchmark::State& state)
{
    {
        ReaderView warm;
        warm.show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        auto view = std::make_unique<ReaderView>();
        view->resize(790, 760);
        view->show();
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReaderPaneMade)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// The main window over the bench library, shown, with its list painted.
std::unique_ptr<MainWindow> shownWindow()
{
    const BenchLibrary& library = BenchLibrary::shared();
    auto window = std::make_unique<MainWindow>(nullptr);
    window->setAnimated(false);
    window->state().list().setArticles(library.articles, library.publicationOrder);
    window->resize(1100, kListHeight);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// j pressed in the reader: the selection moves one row down and the window
// draws the step (the list's frame painted), timed on the main thread. The
// walk starts on a row well down the list and turns back at its end.
void BM_ReaderStepFrame(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    {
        ReaderView warm;
        warm.show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<MainWindow> window = shownWindow();
    ContentView& content = window->content();
    const ArticleRefs& order = window->state().list().listOrder();
    const QString start = order[order.size() / 2]->id;
    window->state().update([&](WindowFields& f) { f.selection = start; });
    QImage frame(window->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    window->list()->viewport()->render(&frame);
    int step = 1;
    int taken = 0;
    for (auto _ : state) {
        // A walk of 40 steps one way, then back.
        if (++taken % 40 == 0)
            step = -step;
        content.moveSelection(step);
        QCoreApplication::sendPostedEvents();
        window->list()->viewport()->render(&frame);
    }
    state.counters["rows"] = double(window->list()->rows().size());
    state.SetLabel(std::to_string(library.articles.size()) + " articles");
}
BENCHMARK(BM_ReaderStepFrame)->Unit(benchmark::kMillisecond);

// The search row opened just after a start and its first typed character,
// the library not yet folded for searching (the row's opening starts that
// on a worker): both frames, timed on the main thread.
void BM_FirstSearchKeystrokeAfterStart(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    {
        ReaderView warm;
        warm.show();
        QCoreApplication::processEvents();
    }
    QImage frame;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<MainWindow> window = shownWindow();
        ContentView& content = window->content();
        frame = QImage(window->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        // The search row's opening, which starts the fold, and its frame.
        content.startSearch();
        QCoreApplication::sendPostedEvents();
        window->list()->viewport()->render(&frame);
        content.setQuery(library.typed.left(1));
        QCoreApplication::sendPostedEvents();
        window->list()->viewport()->render(&frame);
        state.PauseTiming();
        // The fold on the worker ends before the window goes.
        backgroundPool().waitForDone();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(library.articles.size()) + " articles");
}
BENCHMARK(BM_FirstSearchKeystrokeAfterStart)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
