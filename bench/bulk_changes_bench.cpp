// Operations over many articles of a 10,000-article library on disk, with the
// main window live over it: a publication of 150 articles deleted, to the
// list's next paint; and the start's archiving of 400 follow arrivals nobody
// opened, as the main thread spends it (the files are written meanwhile on a
// worker; `files_ms` is how long they took after the list was painted); and
// the start's clearing of 4,500 articles archived long ago.
#include "bench/bench_library.h"
#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "store/article_file.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/start_up.h"
#include "window/views/main_window.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

using namespace quillmar;

namespace {

const QString kBigPublication = QStringLiteral("Publication Big");

// The bench library with its articles made as `shape` says, written as files
// into a folder that lives until the process ends.
struct BulkFolder {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QList<Article> articles;

    explicit BulkFolder(const std::function<void(int, Article&)>& shape)
    {
        articles = BenchLibrary::shared().articles;
        for (int i = 0; i < articles.size(); ++i) {
            shape(i, articles[i]);
            write(articles.at(i));
        }
    }
    void write(const Article& article) const
    {
        QFile file(dir->filePath(article.id + QStringLiteral(".md")));
        if (file.open(QIODevice::WriteOnly))
            file.write(writeArticleFile(article).toUtf8());
    }
};

// 150 articles of one publication, spread through the library.
bool inBigPublication(int index)
{
    return index % 66 == 0 && index / 66 < 150;
}

const BulkFolder& publicationFolder()
{
    static const BulkFolder folder([](int i, Article& a) {
        if (inBigPublication(i)) {
            a.site = kBigPublication;
            a.url = QUrl(QStringLiteral("https://big.example/a/%1").arg(i));
        }
    });
    return folder;
}

// 400 untouched follow arrivals, all saved long ago; no other article is one.
bool oldArrival(int index)
{
    return index % 25 == 0;
}

const BulkFolder& arrivalsFolder()
{
    static const BulkFolder folder([](int i, Article& a) {
        if (oldArrival(i)) {
            a.via = QStringLiteral("follow");
            a.readAt.reset();
            a.archivedAt.reset();
            a.progress = 0;
            a.starred = false;
            a.tags.clear();
        } else if (a.via == u"follow") {
            a.via.reset();
        }
    });
    return folder;
}

void warmWebEngine()
{
    ReaderView warm;
    warm.resize(400, 300);
    warm.show();
    QCoreApplication::processEvents();
}

std::unique_ptr<MainWindow> liveWindow(Library& library)
{
    auto window = std::make_unique<MainWindow>(&library);
    window->setAnimated(false);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void BM_DeletePublicationInLiveWindow(benchmark::State& state)
{
    Defaults::shared().resetForTesting();
    setting::groupByPublication.set(true);
    const BulkFolder& folder = publicationFolder();
    warmWebEngine();
    Library library(folder.dir->path());
    auto window = liveWindow(library);
    QImage frame(310, 760, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    double deleteTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The publication as it was before the last pass deleted it.
        for (int i = 0; i < folder.articles.size(); ++i) {
            if (inBigPublication(i))
                folder.write(folder.articles.at(i));
        }
        library.loadNow();
        QCoreApplication::processEvents();
        if (library.articlesOfPublication(kBigPublication).size() != 150)
            state.SkipWithError("the publication is not 150 articles");
        window->state().update([](WindowFields& f) { f.deletingPublication = kBigPublication; });
        QCoreApplication::processEvents();
        state.ResumeTiming();

        clock.start();
        window->content().confirmDeletePublication();
        deleteTime += double(clock.nsecsElapsed());
        QCoreApplication::processEvents();
        window->list()->viewport()->render(&frame);
    }
    if (!library.articlesOfPublication(kBigPublication).isEmpty())
        state.SkipWithError("the publication was not deleted");
    state.counters["rows"] = double(window->list()->rows().size());
    // The library's part: the files to the Bin and the article list.
    state.counters["library_ms"] = benchmark::Counter(deleteTime / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DeletePublicationInLiveWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// One start's bulk change as the main thread spends it with the window
// live: the change, the list's one update and its next paint. The old
// articles of `folder` are written back before each pass, as the next start
// finds them; `files_ms` is how long the writer thread took after the paint.
template <typename IsOld, typename Change>
int timeStartChange(benchmark::State& state, const BulkFolder& folder, IsOld isOld, Change change, Library& library)
{
    auto window = liveWindow(library);
    QImage frame(310, 760, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    double filesTime = 0;
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < folder.articles.size(); ++i) {
            if (isOld(i))
                folder.write(folder.articles.at(i));
        }
        library.loadNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        changed = change();
        QCoreApplication::processEvents();
        window->list()->viewport()->render(&frame);

        state.PauseTiming();
        clock.start();
        library.finishWritesBehind();
        filesTime += double(clock.nsecsElapsed());
        state.ResumeTiming();
    }
    state.counters["files_ms"] = benchmark::Counter(filesTime / 1e6, benchmark::Counter::kAvgIterations);
    return changed;
}

void BM_StartArchivesOldArrivals(benchmark::State& state)
{
    Defaults::shared().resetForTesting();
    const BulkFolder& folder = arrivalsFolder();
    warmWebEngine();
    Library library(folder.dir->path());
    const int archived =
        timeStartChange(state, folder, oldArrival, [&] { return library.archiveOldFollowArrivals(14); }, library);
    if (archived != 400)
        state.SkipWithError("not 400 arrivals archived");
}
BENCHMARK(BM_StartArchivesOldArrivals)->Unit(benchmark::kMillisecond)->Iterations(5);

// 4,500 articles archived long before the keep period of 7 days, 45 in every
// 100 through the library; the others' archiving, if any, is recent.
bool oldArchived(int index)
{
    return index % 20 < 9;
}

const BulkFolder& oldArchiveFolder()
{
    static const BulkFolder folder([](int i, Article& a) {
        const QDateTime now = QDateTime::currentDateTime();
        if (oldArchived(i))
            a.archivedAt = now.addDays(-30);
        else if (a.archivedAt)
            a.archivedAt = now.addDays(-1);
    });
    return folder;
}

// The start's clearing of old archived articles; the files go to the Bin
// on the writer thread meanwhile.
void BM_StartPurgesOldArchive(benchmark::State& state)
{
    Defaults::shared().resetForTesting();
    const BulkFolder& folder = oldArchiveFolder();
    warmWebEngine();
    Library library(folder.dir->path());
    const int purged = timeStartChange(state, folder, oldArchived, [&] { return library.purgeOldArchived(7); }, library);
    if (purged != 4500)
        state.SkipWithError("not 4,500 archived articles cleared");
    if (library.articles().size() != 5500)
        state.SkipWithError("the list does not hold the 5,500 others");
}
BENCHMARK(BM_StartPurgesOldArchive)->Unit(benchmark::kMillisecond)->Iterations(5);


double threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The whole start a person waits for over the library with 4,500 articles
// archived long ago: the library made on its folder, the main window made,
// shown and started, to its list painted as it will stand (without the old
// archived articles when the clearing is on). Arg 0: clearing off; 1: on,
// keeping 7 days. The difference of the two is what the clearing costs the
// start; `files_ms` is how long the moves to the Bin went on after that,
// and `events_cpu_ms` the main thread's time over the next second, as the
// folder's news of those moves comes in.
void BM_StartToPaintedList(benchmark::State& state)
{
    const bool clearing = state.range(0) != 0;
    double eventsTime = 0;
    const BulkFolder& folder = oldArchiveFolder();
    warmWebEngine();
    QImage frame(310, 760, QImage::Format_ARGB32_Premultiplied);
    double filesTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Defaults::shared().resetForTesting();
        setting::archiveKeepDays.set(clearing ? 7 : 0);
        for (int i = 0; i < folder.articles.size(); ++i) {
            if (oldArchived(i))
                folder.write(folder.articles.at(i));
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();

        auto library = std::make_unique<Library>(folder.dir->path());
        auto window = std::make_unique<MainWindow>(library.get());
        window->setAnimated(false);
        bool painted = false;
        QObject::connect(window.get(), &MainWindow::listPainted, [&] { painted = true; });
        window->show();
        window->startUp(LaunchOptions{});
        const qsizetype expected = clearing ? 5500 : 10000;
        while (!painted || library->articles().size() != expected)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The list as it stands now, drawn.
        window->list()->viewport()->render(&frame);

        state.PauseTiming();
        QElapsedTimer files;
        files.start();
        library->finishWritesBehind();
        filesTime += double(files.nsecsElapsed());
        // The folder's news of those moves, as the main thread takes it in
        // over the next second: its own CPU time.
        const double cpuBefore = threadCpuNs();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        eventsTime += threadCpuNs() - cpuBefore;
        window.reset();
        library.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["files_ms"] = benchmark::Counter(filesTime / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["events_cpu_ms"] = benchmark::Counter(eventsTime / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToPaintedList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
