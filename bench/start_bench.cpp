// The start a person waits for over a library of 10,000 article files: the
// library made on its folder (the scan reads every file), the main window
// made over it, shown, and its list painted once. The web engine is started
// beforehand, as BM_MainWindowFirstPaint does, so the figure is what the
// library adds to a start; set beside that benchmark, which hands the window
// articles already in memory.
#include "bench/library_fixture.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillmar;

void BM_MainWindowFirstPaintFromDisk(benchmark::State& state)
{
    const auto& library = bench::libraryFixture(10000);
    {
        ReaderView warm;
        warm.resize(400, 300);
        warm.show();
        QCoreApplication::processEvents();
    }
    QImage frame(310, 760, QImage::Format_ARGB32_Premultiplied);
    double scanTime = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        auto made = std::make_unique<Library>(library.folder);
        scanTime += double(clock.nsecsElapsed());
        if (made->articles().size() != library.names.size())
            state.SkipWithError("the library missed files");
        auto window = std::make_unique<MainWindow>(made.get());
        window->setAnimated(false);
        window->show();
        window->list()->viewport()->render(&frame);
        state.PauseTiming();
        window.reset();
        made.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["library_ms"] = benchmark::Counter(scanTime / 1e6, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * library.names.size());
}
BENCHMARK(BM_MainWindowFirstPaintFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
