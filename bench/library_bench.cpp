// The Library over 10,000 article files: its first load (scan, sort, side
// files), and adding one article to the loaded library (id, write, insert,
// sort) beside the bare file write that the add contains.
#include "bench/library_fixture.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

constexpr int kFiles = 10000;

// A private copy of the fixture library, so adds never change the folder
// other benchmarks scan. Hard links make it cheap; the library replaces files
// by rename, so the fixture's own files are never written through them.
QString privateLibraryCopy()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillmar-bench-library-XXXXXX"));
    static const bool made = [] {
        const auto& fixture = bench::libraryFixture(kFiles);
        for (const QString& name : fixture.names) {
            const QString from = fixture.folder + u'/' + name;
            const QString to = dir.filePath(name);
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                QFile::copy(from, to);
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

Article newArticle(int n)
{
    Article article = bench::fixtureArticle(n % kFiles);
    article.title = QStringLiteral("Benchmark article number %1").arg(n);
    article.savedAt = Clock::now();
    article.readAt.reset();
    article.archivedAt.reset();
    return article;
}

void BM_LoadLibrary(benchmark::State& state)
{
    const auto& fixture = bench::libraryFixture(kFiles);
    for (auto _ : state) {
        Library library(fixture.folder);
        if (library.articles().size() != fixture.names.size())
            state.SkipWithError("the library missed files");
        benchmark::DoNotOptimize(library.articles().constData());
    }
    state.SetItemsProcessed(state.iterations() * fixture.names.size());
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

void BM_AddArticle(benchmark::State& state)
{
    Library library(privateLibraryCopy());
    int n = 0;
    for (auto _ : state) {
        Article article = newArticle(n++);
        article.id = library.makeArticleID(article.title, article.savedAt);
        library.add(article);
    }
    if (library.articles().size() < kFiles)
        state.SkipWithError("the library was not loaded");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddArticle)->Unit(benchmark::kMicrosecond);

// The part of an add that is the file write alone: the same text, written
// atomically into the same folder.
void BM_AddArticleFileWrite(benchmark::State& state)
{
    const QString folder = privateLibraryCopy();
    int n = 0;
    for (auto _ : state) {
        Article article = newArticle(n);
        article.id = QStringLiteral("bench-write-%1").arg(n++);
        writeFileAtomically(folder + u'/' + article.id + QStringLiteral(".md"), writeArticleFile(article).toUtf8());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddArticleFileWrite)->Unit(benchmark::kMicrosecond);

} // namespace
