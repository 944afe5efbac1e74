// Tag suggestions and the tag editor over the 10,000-article library (about
// 4 in 10 articles tagged). Linux has no sentence embedding: the memo, the
// editor's values and the launch report run as users meet them; the first
// request runs with a stand-in embedding to show the engine's own cost.
#include "bench/library_fixture.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "suggestions/tag_editing.h"
#include "suggestions/tag_sense.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quillmar {
namespace {

const Library& benchLibrary()
{
    static const std::unique_ptr<Library> library = [] {
        auto made = std::make_unique<Library>(bench::libraryFixture(10000).folder);
        return made;
    }();
    return *library;
}

// An article with at most two tags, as the reader would show.
const Article& askedArticle()
{
    for (const Article& article : benchLibrary().articles()) {
        if (article.tags.size() <= 2 && !article.arriving)
            return article;
    }
    return benchLibrary().articles().first();
}

void BM_TagSuggestMemo(benchmark::State& state)
{
    const Library& library = benchLibrary();
    const Article& article = askedArticle();
    TagSense sense(nullptr);
    sense.suggest(article, library.articles(), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(sense.suggest(article, library.articles(), {}));
}
BENCHMARK(BM_TagSuggestMemo)->Unit(benchmark::kMicrosecond);

void BM_TagSuggestFirst(benchmark::State& state)
{
    QList<Article> articles = benchLibrary().articles();
    // Ten tagged bodies of 2 MB: only the head of each is cleaned and embedded.
    const QString paragraph = QStringLiteral("The [harbour](https://example.com/h) saw ![boats](b.png) **leave** "
                                             "<em>early</em> and the _tide_ turned over the reef. ");
    for (int i = 0; i < 10; ++i) {
        Article big = articles[i];
        big.id = QStringLiteral("big-%1").arg(i);
        big.tags = {QStringLiteral("harbours")};
        big.body = paragraph.repeated(int(2 * 1024 * 1024 / paragraph.size()));
        articles.prepend(big);
    }
    const Article& article = askedArticle();
    const auto embedding = std::make_shared<WordCountEmbedding>();
    for (auto _ : state) {
        TagSense sense(embedding);
        benchmark::DoNotOptimize(sense.suggest(article, articles, {}));
    }
}
BENCHMARK(BM_TagSuggestFirst)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TagEditorValues(benchmark::State& state)
{
    const Library& library = benchLibrary();
    const Article& article = askedArticle();
    TagSense sense(nullptr);
    tagEditorValues(library, sense, article.id, QStringLiteral("re"));
    for (auto _ : state)
        benchmark::DoNotOptimize(tagEditorValues(library, sense, article.id, QStringLiteral("re")));
}
BENCHMARK(BM_TagEditorValues)->Unit(benchmark::kMicrosecond);

void BM_TagReport(benchmark::State& state)
{
    const Library& library = benchLibrary();
    QTemporaryDir folder;
    Defaults::shared().setValue(QStringLiteral("tagReport"), folder.filePath(QStringLiteral("report.txt")));
    TagSense::shared().setSense(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        TagSense::shared().forgetAll(); // as at launch
        state.ResumeTiming();
        writeTagReport(library);
    }
    Defaults::shared().remove(QStringLiteral("tagReport"));
}
BENCHMARK(BM_TagReport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillmar
