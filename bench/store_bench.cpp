// The library folder over 10,000 article files: reading every file's bytes
// (the floor any scan stands on), a scan with an empty read cache, a scan with
// the previous scan's cache, and the article file's reader and writer per file.
#include "bench/library_fixture.h"

#include "platform/files.h"
#include "store/article_file.h"
#include "store/folder_scan.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

constexpr int kFiles = 10000;
constexpr int kSample = 1000; // files held in memory for the per-file benchmarks

void reportLibrary(benchmark::State& state, const bench::LibraryFixture& library)
{
    state.SetItemsProcessed(state.iterations() * library.names.size());
    state.SetBytesProcessed(state.iterations() * library.totalBytes);
}

void BM_RawRead(benchmark::State& state)
{
    const auto& library = bench::libraryFixture(kFiles);
    const QString prefix = library.folder + u'/';
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& name : library.names) {
            QFile file(prefix + name);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    reportLibrary(state, library);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_ScanCold(benchmark::State& state)
{
    const auto& library = bench::libraryFixture(kFiles);
    // One untimed scan first: the first scan in a process also grows the heap
    // to hold every body (about twice the files' size), a one-off cost of the
    // process that would swamp the figure on a virtual machine.
    benchmark::DoNotOptimize(scanLibraryFolder(library.folder, {}));
    for (auto _ : state) {
        FolderScan scan = scanLibraryFolder(library.folder, {});
        if (scan.articles.size() != library.names.size())
            state.SkipWithError("the scan missed files");
        benchmark::DoNotOptimize(scan);
    }
    reportLibrary(state, library);
}
BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond);

void BM_ScanCached(benchmark::State& state)
{
    const auto& library = bench::libraryFixture(kFiles);
    const LibraryReadCache cache = scanLibraryFolder(library.folder, {}).cache;
    for (auto _ : state) {
        FolderScan scan = scanLibraryFolder(library.folder, cache);
        if (scan.articles.size() != library.names.size())
            state.SkipWithError("the scan missed files");
        benchmark::DoNotOptimize(scan);
    }
    reportLibrary(state, library);
}
BENCHMARK(BM_ScanCached)->Unit(benchmark::kMillisecond);

void BM_ReadArticleFile(benchmark::State& state)
{
    const auto& library = bench::libraryFixture(kFiles);
    QStringList texts;
    QStringList ids;
    qint64 bytes = 0;
    for (int i = 0; i < kSample; ++i) {
        QString text;
        readUtf8File(library.folder + u'/' + library.names[i], &text);
        bytes += text.toUtf8().size();
        texts << text;
        ids << library.names[i].chopped(3);
    }
    qsizetype next = 0;
    for (auto _ : state) {
        auto article = readArticleFile(texts[next], ids[next]);
        benchmark::DoNotOptimize(article);
        next = (next + 1) % kSample;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (bytes / kSample));
}
BENCHMARK(BM_ReadArticleFile)->Unit(benchmark::kMicrosecond);

void BM_WriteArticleFile(benchmark::State& state)
{
    QList<Article> articles;
    for (int i = 0; i < kSample; ++i)
        articles << bench::fixtureArticle(i);
    qsizetype next = 0;
    for (auto _ : state) {
        QString text = writeArticleFile(articles[next]);
        benchmark::DoNotOptimize(text);
        next = (next + 1) % kSample;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteArticleFile)->Unit(benchmark::kMicrosecond);

} // namespace
