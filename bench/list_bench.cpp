// The reading list recomputed at every redraw: one typed character of a
// search, and a switch of tabs, over a library of 10,000 articles.
#include "list/list_model.h"
#include "list/runs.h"
#include "platform/defaults.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

// 10,000 articles with bodies of 5 to 20 KB of made-up words, a few hundred
// publications, some started, followed, starred, archived and tagged.
struct BenchLibrary {
    QList<Article> articles;
    QStringList publicationOrder;
    QString typed; // a word that occurs in a few hundred articles

    static const BenchLibrary& shared()
    {
        static const BenchLibrary library = make();
        return library;
    }

private:
    static BenchLibrary make()
    {
        QRandomGenerator random(2026);
        // Made-up words spelled with the letters of English at their usual
        // frequencies, so pairs and triples of letters recur as in real text.
        const QString letters = QStringLiteral(
            "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllllcccuuummwwffggyyppbbvkjxqz");
        QStringList vocabulary;
        for (int i = 0; i < 30000; ++i) {
            QString word;
            const int length = 2 + random.bounded(9);
            for (int c = 0; c < length; ++c)
                word += letters.at(random.bounded(int(letters.size())));
            vocabulary.append(word);
        }
        // Common words are much more common than rare ones.
        auto pick = [&]() -> const QString& {
            const double r = random.generateDouble();
            return vocabulary.at(int(r * r * r * vocabulary.size()));
        };
        auto sentence = [&](int words) {
            QString text;
            for (int w = 0; w < words; ++w) {
                QString word = pick();
                if (w == 0)
                    word[0] = word[0].toUpper();
                text += word;
                text += w + 1 == words ? u'.' : u' ';
            }
            return text;
        };

        BenchLibrary library;
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            Article a;
            a.id = QStringLiteral("2026-article-%1").arg(i);
            a.title = sentence(6);
            const int publication = random.bounded(300);
            a.url = QUrl(QStringLiteral("https://www.pub%1.example/a/%2").arg(publication).arg(i));
            a.site = QStringLiteral("Publication %1").arg(publication);
            a.byline = sentence(2);
            a.excerpt = sentence(25);
            const int bodySize = 5000 + random.bounded(15000);
            QString body;
            body.reserve(bodySize + 200);
            while (body.size() < bodySize) {
                body += sentence(12 + random.bounded(10));
                body += random.bounded(8) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
            }
            a.body = body;
            a.wordCount = int(body.size() / 6);
            a.savedAt = now.addSecs(-600 * i);
            if (random.bounded(10) == 0)
                a.archivedAt = now.addSecs(-300 * random.bounded(100000));
            if (random.bounded(20) == 0)
                a.starred = true;
            if (random.bounded(5) == 0)
                a.via = QStringLiteral("follow");
            if (random.bounded(25) == 0)
                a.progress = 0.1 + random.generateDouble() * 0.8;
            if (random.bounded(4) == 0)
                a.tags = {QStringLiteral("tag%1").arg(random.bounded(40))};
            library.articles.append(a);
        }
        for (int p = 0; p < 300; p += 7)
            library.publicationOrder.append(QStringLiteral("publication %1").arg(p));
        // A word of middling frequency, typed one character at a time.
        for (int rank = 3000; library.typed.size() < 9; ++rank)
            library.typed = vocabulary.at(rank);
        return library;
    }
};

ListInputs inputsFor(const BenchLibrary& library, const ListState& state)
{
    ListInputs in;
    in.state = state;
    in.articles = refsTo(library.articles);
    in.publicationOrder = library.publicationOrder;
    in.wordsPerMinute = Defaults::shared().number(QStringLiteral("wordsPerMinute"));
    in.recentlyOpened = recentlyOpened();
    return in;
}

// One more typed character: the list is worked out again from the hits of the
// text typed so far, as the list model does. Arg: characters typed after it.
void BM_ListModelSearch(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    const qsizetype length = state.range(0);
    SearchIndex index;
    index.update(library.articles);
    std::optional<SearchHits> previous;
    for (qsizetype n = 1; n < length; ++n) {
        ListInputs in = inputsFor(library, {.query = library.typed.left(n)});
        previous = computeList(in, library.articles, index, previous ? &*previous : nullptr).hits;
    }
    const ListInputs in = inputsFor(library, {.query = library.typed.left(length)});
    // The narrowed answer must be the plain rule's, article for article.
    if (computeList(in, library.articles, index, &*previous).visible != visibleArticles(in)) {
        state.SkipWithError("narrowed search differs from the full one");
        return;
    }
    qsizetype shown = 0;
    for (auto _ : state) {
        ListValues values = computeList(in, library.articles, index, &*previous);
        shown = values.order.size();
        benchmark::DoNotOptimize(values);
    }
    state.counters["before"] = double(previous->hits.size());
    state.counters["shown"] = double(shown);
    state.SetLabel(library.typed.left(length).toStdString());
}
BENCHMARK(BM_ListModelSearch)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

// A search with nothing to narrow from: the first character (arg 0), and a
// text found nowhere (arg 1). The folded texts are already there.
void BM_ListModelSearchCold(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    SearchIndex index;
    index.update(library.articles);
    const QString query = state.range(0) == 0 ? library.typed.left(1) : QStringLiteral("zqxj");
    const ListInputs in = inputsFor(library, {.query = query});
    qsizetype shown = 0;
    for (auto _ : state) {
        ListValues values = computeList(in, library.articles, index);
        shown = values.order.size();
        benchmark::DoNotOptimize(values);
    }
    state.counters["shown"] = double(shown);
    state.SetLabel(state.range(0) == 0 ? "first character" : "found nowhere");
}
BENCHMARK(BM_ListModelSearchCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Folding the whole library once, before its first search.
void BM_ListModelSearchIndex(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        SearchIndex index;
        index.update(library.articles);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_ListModelSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Switching tabs through the list model: Reading (runs), Starred, Archive,
// one tag, and the Reading tab as one list grouped by publication.
void BM_ListModelTabs(benchmark::State& state)
{
    const BenchLibrary& library = BenchLibrary::shared();
    ListModel model;
    model.setArticles(library.articles, library.publicationOrder);
    const ListState tabs[] = {
        {},
        {.showStarred = true},
        {.showArchive = true},
        {.tagged = QStringLiteral("tag7")},
        {.oneList = true, .groupByPublication = true, .closedPublications = QStringLiteral("publication 3")},
        {.groupByPublication = true, .foldedRuns = QStringLiteral("follow")},
    };
    size_t tab = 0;
    for (auto _ : state) {
        model.setState(tabs[tab]);
        benchmark::DoNotOptimize(model.listOrder().size());
        tab = (tab + 1) % std::size(tabs);
    }
}
BENCHMARK(BM_ListModelTabs)->Unit(benchmark::kMillisecond);

} // namespace
