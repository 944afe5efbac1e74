// The Inbox drain: 1,000 pages saved from the browsers taken into a library
// of 10,000 articles (read, duplicate check, id, write, insert, sort, and the
// removal of each Inbox file).
#include "bench/library_fixture.h"

#include "store/article_file.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillmar;

constexpr int kLibrary = 10000;
constexpr int kInbox = 1000;

// A fresh hard-linked copy of the fixture library for one drain: the drain
// adds files, and the library replaces files by rename, never writing
// through the links.
std::unique_ptr<QTemporaryDir> inboxLibraryCopy()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmar-bench-inbox-lib-XXXXXX"));
    const auto& fixture = bench::libraryFixture(kLibrary);
    for (const QString& name : fixture.names) {
        const QString from = fixture.folder + u'/' + name;
        const QString to = dir->filePath(name);
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::copy(from, to);
    }
    return dir;
}

// The Inbox files: fixture articles under addresses the library does not
// hold, one in twenty a second copy of a page already in the Inbox, saved
// one after another. Bodies carry no web pictures, so no download starts.
void fillInbox(const QString& inbox)
{
    QDir().mkpath(inbox);
    for (int i = 0; i < kInbox; ++i) {
        Article article = bench::fixtureArticle(i);
        const int page = i % 20 == 19 ? i - 1 : i;
        article.url = QUrl(QStringLiteral("https://browser.example/saved/%1").arg(page));
        if (hasRemotePictures(article.body))
            article.body = QStringLiteral("Text.");
        article.arrival.reset();
        // Saved from the browser one after another, after everything in the
        // library, as the bridges date them.
        article.savedAt = QDateTime::currentDateTimeUtc().addSecs(i);
        QFile file(inbox + QStringLiteral("/2025-06-01-page-%1.md").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(writeArticleFile(article).toUtf8());
    }
}

void BM_DrainInbox(benchmark::State& state)
{
    QTemporaryDir group(QDir::tempPath() + QStringLiteral("/quillmar-bench-group-XXXXXX"));
    qputenv("QUILLMAR_GROUP_CONTAINER", group.path().toUtf8());
    const QString inbox = group.filePath(QStringLiteral("Inbox"));
    qsizetype added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = inboxLibraryCopy();
        auto library = std::make_unique<Library>(folder->path());
        fillInbox(inbox);
        state.ResumeTiming();

        added = library->drainInbox().size();

        state.PauseTiming();
        if (library->articles().size() != kLibrary + added || !QDir(inbox).isEmpty())
            state.SkipWithError("the drain missed files");
        library.reset();
        folder.reset();
        state.ResumeTiming();
    }
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
    if (added != kInbox - kInbox / 20)
        state.SkipWithError("duplicates were not recognised");
    // Items are Inbox files: the time per item is the time per file.
    state.SetItemsProcessed(state.iterations() * kInbox);
}
BENCHMARK(BM_DrainInbox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
