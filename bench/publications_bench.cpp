// Publication sections and the Daily shelf over 10,000 articles: turning
// "By Publication" on (the sections made and the first viewport painted),
// folding a publication with the list's motions on, and the values of the
// shelf's rows as each redraw makes them.
#include "bench/bench_library.h"
#include "bench/library_fixture.h"
#include "follows/pace.h"
#include "list/daily_rows.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

void BM_GroupedListFrame(benchmark::State& state)
{
    WindowState fields;
    ContentView content{fields, nullptr, {}};
    PublicationServices follows;
    const QSet<QString> followed{QStringLiteral("publication 7"), QStringLiteral("publication 42")};
    follows.isFollowing = [&followed](const QString& name) { return followed.contains(name.toLower()); };
    follows.readPace = [] {
        auto pace = std::make_shared<const PublisherPace>(PublisherPace::read());
        return PublicationServices::Pace{[pace](const QUrl& url) { return pace->isFast(url); },
                                         [pace](const QUrl& url) { return pace->isPaced(url); }};
    };
    content.setPublicationServices(follows);
    ListView view{fields, content};
    QImage frame{310, 760, QImage::Format_ARGB32_Premultiplied};
    const BenchLibrary& library = BenchLibrary::shared();
    fields.list().setArticles(library.articles, library.publicationOrder);
    view.setAnimated(false);
    view.resize(310, 760);
    const auto group = [&](bool on) {
        ListState s = fields.list().state();
        s.groupByPublication = on;
        fields.list().setState(s);
        view.refresh();
        view.viewport()->render(&frame);
    };
    // Arg 1 turns grouping on; arg 0 turns it off again, the flat list's
    // frame to compare with.
    const bool on = state.range(0) == 1;
    qsizetype headers = 0;
    double modelMs = 0;
    double rowsMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        group(!on);
        // The parts of the frame, timed apart once per round: the list's
        // values, the rows made from them (the view makes them again).
        ListState s = fields.list().state();
        s.groupByPublication = on;
        fields.list().setState(s);
        QElapsedTimer clock;
        clock.start();
        fields.list().listOrder();
        modelMs += clock.nsecsElapsed() / 1e6;
        clock.restart();
        benchmark::DoNotOptimize(content.listRows());
        rowsMs += clock.nsecsElapsed() / 1e6;
        s.groupByPublication = !on;
        fields.list().setState(s);
        state.ResumeTiming();
        group(on);
    }
    state.counters["model_ms"] = modelMs / double(state.iterations());
    state.counters["rows_ms"] = rowsMs / double(state.iterations());
    for (const ListRow& row : view.rows())
        headers += row.kind == ListRowKind::publicationHeader;
    state.counters["rows"] = double(view.rows().size());
    state.counters["headers"] = double(headers);
}
BENCHMARK(BM_GroupedListFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Folding the first publication of the grouped list with the list's motions
// on: the rebuild that starts the motion and its first frame (arg 0), or a
// frame half-way through it (arg 1), where kept rows slide and the folded
// rows fade; arg 2 is the rebuild with the motions off, to compare.
void BM_GroupedListFoldMotion(benchmark::State& state)
{
    Defaults::shared().resetForTesting();
    setting::groupByPublication.set(true);
    WindowState fields;
    ContentView content{fields, nullptr, {}};
    ListView view{fields, content};
    QImage frame{310, 760, QImage::Format_ARGB32_Premultiplied};
    const BenchLibrary& library = BenchLibrary::shared();
    fields.list().setArticles(library.articles, library.publicationOrder);
    view.resize(310, 760);
    view.setAnimated(state.range(0) != 2);
    view.refresh();
    view.viewport()->render(&frame);
    QString first;
    for (const ListRow& row : view.rows()) {
        if (row.kind == ListRowKind::publicationHeader) {
            first = row.publication->name;
            break;
        }
    }
    const bool midway = state.range(0) == 1;
    QVariantAnimation& motion = view.rowMotion();
    double refreshMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each fold is a change of its own, as a tap is.
        QCoreApplication::processEvents();
        content.togglePublicationFold(first);
        if (midway) {
            view.refresh();
            view.viewport()->render(&frame);
            motion.setCurrentTime(motion.duration() / 2);
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        if (!midway)
            view.refresh();
        refreshMs += clock.nsecsElapsed() / 1e6;
        clock.restart();
        view.viewport()->render(&frame);
        paintMs += clock.nsecsElapsed() / 1e6;
    }
    state.counters["refresh_ms"] = refreshMs / double(state.iterations());
    state.counters["paint_ms"] = paintMs / double(state.iterations());
    state.counters["rows"] = double(view.rows().size());
    setting::groupByPublication.set(false);
}
BENCHMARK(BM_GroupedListFoldMotion)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DailyShelfRows(benchmark::State& state)
{
    static Library library(bench::libraryFixture(10000).folder);
    const QList<Article>& articles = library.articles();
    // Two suggestions saved in the library, three not.
    DailyRowInputs in;
    for (int i = 0; i < 5; ++i) {
        DailyRead read;
        read.url = i < 2 ? articles.at(i * 997).url : QUrl(QStringLiteral("https://suggested.example/%1").arg(i));
        read.title = QStringLiteral("Suggestion %1").arg(i);
        read.site = QStringLiteral("Suggested");
        in.items.append(read);
    }
    in.selection = articles.at(997).id;
    DailyLookups lookups;
    lookups.article = [](const QUrl& url) { return library.articleForURL(url); };
    lookups.preview = [](const QUrl&) { return std::optional<Article>(); };
    for (auto _ : state)
        benchmark::DoNotOptimize(dailyRowValues(in, lookups));
    state.counters["articles"] = double(articles.size());
}
BENCHMARK(BM_DailyShelfRows)->Unit(benchmark::kMicrosecond);

} // namespace
