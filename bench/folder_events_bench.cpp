// The library folder's news as the main thread takes it in: 10,000 article
// files watched, and N of them moved to the Bin by the library itself (what
// the start's clearing of old archived articles does). The figure is the main
// thread's own CPU time from the moment the kernel holds the news of every
// move until the library has looked at all of it: what the window cannot
// spend on the person while a batch of that many file events comes in.
#include "bench/bench_library.h"
#include "platform/defaults.h"
#include "platform/folder_watch.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace quillmar;

namespace {

constexpr int kArticles = 10000;

double threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The bench library's articles with short bodies (the cost measured here
// grows with the number of articles, not with their length), written as
// files into a folder that lives until the process ends.
struct EventsFolder {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QList<Article> articles;

    EventsFolder()
    {
        articles = BenchLibrary::shared().articles;
        for (Article& article : articles) {
            article.body.truncate(600);
            write(article);
        }
    }
    void write(const Article& article) const
    {
        QFile file(dir->filePath(article.id + QStringLiteral(".md")));
        if (file.open(QIODevice::WriteOnly))
            file.write(writeArticleFile(article).toUtf8());
    }
};

const EventsFolder& eventsFolder()
{
    static const EventsFolder folder;
    return folder;
}

// Exactly `count` of the 10,000 indexes, spread evenly through the library.
bool isMoved(int index, int count)
{
    return (qint64(index) * count) % kArticles < count;
}

// Arg: how many of the 10,000 files the library moves to the Bin.
void BM_FolderEventsOfOwnMovesToTheBin(benchmark::State& state)
{
    const int count = int(state.range(0));
    const EventsFolder& folder = eventsFolder();
    Defaults::shared().resetForTesting();
    double wallTime = 0;
    int reloadsAsked = 0;
    for (auto _ : state) {
        // Every file in place again, a library made over them and watching.
        QStringList moved;
        for (int i = 0; i < folder.articles.size(); ++i) {
            if (isMoved(i, count)) {
                folder.write(folder.articles.at(i));
                moved << folder.articles.at(i).id;
            }
        }
        auto library = std::make_unique<Library>(folder.dir->path());
        library->setReloadDelayForTesting(60 * 60 * 1000);
        library->watchFolder();
        QCoreApplication::processEvents();
        if (library->articles().size() != kArticles) {
            state.SkipWithError("the library does not hold 10,000 articles");
            break;
        }
        const int asked = library->reloadsAskedForTesting();

        // The moves, made and landed: the kernel now holds their news, and
        // one more file closes it (the kernel reports in order).
        library->deleteArticles(moved);
        library->finishWritesBehind();
        bool fenced = false;
        const auto watches = library->findChildren<FolderWatch*>();
        QObject::connect(watches.first(), &FolderWatch::changed, [&](const QList<FolderChange>& changes) {
            for (const FolderChange& change : changes)
                fenced = fenced || change.name == u"fence.txt";
        });
        {
            QFile fence(folder.dir->filePath(QStringLiteral("fence.txt")));
            if (fence.open(QIODevice::WriteOnly))
                fence.write("x");
        }

        const double cpuBefore = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        while (!fenced || library->folderNewsPendingForTesting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double cpu = threadCpuNs() - cpuBefore;
        wallTime += double(wall.nsecsElapsed());
        state.SetIterationTime(cpu / 1e9);
        reloadsAsked += library->reloadsAskedForTesting() - asked;
        QFile::remove(folder.dir->filePath(QStringLiteral("fence.txt")));
        library.reset();
        QCoreApplication::processEvents();
    }
    state.counters["events"] = count;
    state.counters["wall_ms"] = benchmark::Counter(wallTime / 1e6, benchmark::Counter::kAvgIterations);
    // This library's own moves are no outside change: none asks for a reload.
    state.counters["reloads_asked"] = reloadsAsked;
}
BENCHMARK(BM_FolderEventsOfOwnMovesToTheBin)->Arg(450)->Arg(4500)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
