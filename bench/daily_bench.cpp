// Reading page heads for the daily shelf: a long article page shaped like a
// news site's, and a crafted head of meta tags that never close.
#include "suggestions/page_metadata.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

// Times two parts of choosing daily reads: parsing the head of a web page, and the whole pick over
// a large library. Both page builders return about 400,000 bytes, one an ordinary article and one
// made of unclosed tags, and the parsing benchmark takes one of them by its argument. The pick
// gets everything from memory: its articles are made before the loop, and coroutines that answer
// with made-up items and heads stand where the network would be.
QByteArray articlePage()
{
    QByteArray page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<title>Harbour notes | The Paper</title>"
                      "<link rel=\"stylesheet\" href=\"/s.css\"><meta name=\"viewport\" content=\"width=device-width\">"
                      "<meta property=\"og:type\" content=\"article\">"
                      "<meta property=\"og:site_name\" content=\"The Paper\">"
                      "<meta property=\"og:title\" content=\"Harbour notes &amp; tides\">"
                      "<meta name=\"description\" content=\"What the tide leaves behind.\">"
                      "<script type=\"application/ld+json\">{\"@type\":\"NewsArticle\","
                      "\"datePublished\":\"2026-11-30T08:00:00Z\"}</script></head><body>";
    int n = 0;
    while (page.size() < 400000) {
        ++n;
        // The first paragraph speaks of day 0 and links to number 1, since n is raised before it
        // is used and the day is one behind.
        page += "<div class=\"para\"><p>The harbour master's log for day " + QByteArray::number(n - 1) +
                " notes the wind, the <a href=\"https://example.org/tides/" + QByteArray::number(n) +
                "\">tides</a> and the boats that came in late &mdash; caf\xc3\xa9 owners counted them.</p>"
                "<img src=\"/p/" + QByteArray::number(n) + ".jpg\" alt=\"boats\"></div>\n";
    }
    return page + "</body></html>";
}

QByteArray craftedPage()
{
    QByteArray page = "<title>x</title>";
    // Each piece is 27 bytes with no closing bracket, so after the title nearly 15,000 tags open
    // and none ends. The cut below brings the page to exactly 400,000 bytes, in the middle of the
    // last piece.
    while (page.size() < 400000)
        page += "<meta property='og:title' x";
    return page.left(400000);
}

void BM_PageMetadata(benchmark::State& state)
{
    const QByteArray page = state.range(0) == 0 ? articlePage() : craftedPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePageMetadata(page));
    state.SetLabel(state.range(0) == 0 ? "article page" : "crafted head");
}
BENCHMARK(BM_PageMetadata)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench/library_fixture.h"
#include "suggestions/daily_pick.h"

#include <qcoro/qcorotask.h>

namespace {

// The whole pick over the 10,000-article library whose first 300 bodies link
// 5 to 20 addresses each on 300 hosts; the world answers at once, with 12
// items per source and a page head for every link. Word-bucket vectors.
void BM_DailyPick(benchmark::State& state)
{
    DailyPickInput input;
    for (int i = 0; i < 10000; ++i) {
        Article a = bench::fixtureArticle(i);
        if (i < 300) {
            a.readAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
            for (int k = 0; k < 5 + i % 16; ++k) {
                // Within one article the hosts differ, because k is at most 19 and 13 × 19 = 247
                // stays below 300. Article 1 with k = 2 gives 7 + 26 = 33, so the host is site33
                // and the path ends in tides-2-1.
                const int host = (i * 7 + k * 13) % 300;
                a.body += QStringLiteral("\n\nAs [the harbour essay %1 argues](https://site%2.example.net/essays/tides-%1-%3) "
                                         "the river keeps its own time.")
                              .arg(k)
                              .arg(host)
                              .arg(i);
            }
        }
        input.libraryKeys.insert(articleURLKey(a.url));
        input.articles.append(a);
    }
    DailyPickWorld world;
    // The coroutine captures nothing and takes the address by value, so it needs no outside object
    // to stay alive while it runs.
    world.discover = [](QUrl url) -> QCoro::Task<std::optional<QList<FeedItem>>> {
        QList<FeedItem> items;
        for (int i = 0; i < 12; ++i) {
            FeedItem item;
            item.title = QStringLiteral("New from the river desk, part %1").arg(i);
            item.url = QUrl(QStringLiteral("https://%1/new/river-desk-%2").arg(url.host()).arg(i));
            item.date = QDateTime::currentDateTimeUtc().addDays(-1);
            item.summary = QStringLiteral("Tides, boats and the harbour at dawn.");
            items.append(item);
        }
        co_return items;
    };
    world.readPage = [](QUrl url) -> QCoro::Task<std::optional<PageMetadata>> {
        PageMetadata page;
        page.title = QStringLiteral("An essay on tides from ") + url.host();
        page.siteName = QStringLiteral("The River Paper");
        page.description = QStringLiteral("How the tide sets the harbour's day.");
        co_return page;
    };
    world.isSignedIn = [](const QUrl&) { return false; };
    for (auto _ : state) {
        // waitFor blocks until the coroutine has ended, so one iteration is one whole pick. The
        // same input and world serve every iteration.
        const DailyPickResult result = QCoro::waitFor(pickDailyReads(input, world));
        benchmark::DoNotOptimize(result.picks.size());
    }
}
BENCHMARK(BM_DailyPick)->Unit(benchmark::kMillisecond);

} // namespace
