// The list's frames during a search over a large library that holds long
// articles: forty bodies of 650 KB among 10,000 articles, the search's word
// deep inside each, and the library changing from outside once a second
// while the list is shown. Each frame is what the main thread does for it:
// the snippets the workers finished taken in and the visible rows laid out
// and painted (paint_ms); once a second the outside change is taken first,
// the search's rows made again (change_ms, of which change_search_ms is the
// list model searching again).
#include "bench/bench_library.h"
#include "platform/background_work.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quillmar;

namespace {

constexpr int kSnippetListWidth = 310;
constexpr int kSnippetListHeight = 760;
constexpr int kLongArticles = 40;
constexpr qsizetype kLongBody = 650 * 1024;

// The bench library with its forty newest articles 650 KB long, the typed
// word 600 KB into each, so the search's first screen is all long articles.
QList<Article> libraryWithLongArticles()
{
    const BenchLibrary& library = BenchLibrary::shared();
    QList<Article> articles = library.articles;
    for (int i = 0; i < kLongArticles; ++i) {
        Article& a = articles[i];
        QString body;
        body.reserve(kLongBody + 200);
        const QString& words = library.articles[kLongArticles + i].body;
        while (body.size() < kLongBody) {
            if (body.size() >= 600 * 1024 && !body.contains(library.typed))
                body += QStringLiteral(" Here the ") + library.typed + QStringLiteral(" comes at last. ");
            body += words;
            body += QStringLiteral("\n\n");
        }
        a.body = body;
        // Nothing before the body names the word: the row needs its snippet.
        a.title = QStringLiteral("A long article %1").arg(i);
        a.excerpt = QStringLiteral("Its opening lines, without the word.");
    }
    return articles;
}

void BM_SearchFramesWithLongArticles(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    QList<Article> articles = libraryWithLongArticles();
    WindowState windowState;
    ContentView content{windowState, nullptr, {}};
    ListView view{windowState, content};
    QImage frame{kSnippetListWidth, kSnippetListHeight, QImage::Format_ARGB32_Premultiplied};
    windowState.list().setArticles(articles, library.publicationOrder);
    view.setAnimated(false);
    view.resize(kSnippetListWidth, kSnippetListHeight);
    view.refresh();
    // The list is on screen before anyone types: its first frame (fonts and
    // glyphs met for the first time) is the window's start, not the search's.
    view.viewport()->render(&frame);
    content.startSearch();
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    content.setQuery(library.typed);
    view.refresh();

    QElapsedTimer clock;
    double worstPaint = 0, worstChange = 0, paints = 0, changes = 0, searched = 0;
    qint64 frames = 0, changed = 0, worstFrame = 0;
    for (auto _ : state) {
        clock.start();
        // An outside change (a row's progress, as another device's reading
        // writes it) once a second of frames at 60 a second.
        if (frames % 60 == 0) {
            Article& article = articles[kLongArticles + int(changed++ % 500)];
            article.progress = article.progress < 0.5 ? 0.75 : 0.25;
            windowState.list().setArticles(articles, library.publicationOrder);
            windowState.list().listOrder();
            searched += double(clock.nsecsElapsed()) / 1e6;
            view.refresh();
        }
        const qint64 rowsMade = clock.nsecsElapsed();
        // The snippets the workers finished since the last frame, then the
        // visible rows laid out and painted.
        QCoreApplication::processEvents();
        view.viewport()->render(&frame);
        const qint64 painted = clock.nsecsElapsed();
        const double paintMs = double(painted - rowsMade) / 1e6;
        if (paintMs > worstPaint) {
            worstPaint = paintMs;
            worstFrame = frames;
        }
        paints += paintMs;
        if (frames % 60 == 0) {
            worstChange = std::max(worstChange, double(rowsMade) / 1e6);
            changes += double(rowsMade) / 1e6;
        }
        ++frames;
    }
    // The rows in view and their snippets at the end.
    qsizetype shown = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(view.rows().size(), 12); ++i)
        shown += view.snippet(i).has_value();
    state.counters["paint_ms"] = paints / double(std::max<qint64>(frames, 1));
    state.counters["worst_paint_ms"] = worstPaint;
    state.counters["worst_paint_frame"] = double(worstFrame);
    state.counters["change_ms"] = changes / double(std::max<qint64>(changed, 1));
    state.counters["worst_change_ms"] = worstChange;
    // Of the change, the list searched again (the model, not the view).
    state.counters["change_search_ms"] = searched / double(std::max<qint64>(changed, 1));
    state.counters["rows"] = double(view.rows().size());
    state.counters["snippets_in_view"] = double(shown);
    state.SetLabel(QStringLiteral("%1 frames, %2 outside changes").arg(frames).arg(changed).toStdString());
}
BENCHMARK(BM_SearchFramesWithLongArticles)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
