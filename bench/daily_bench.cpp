// Reading page heads for the daily shelf: a long article page shaped like a
// news site's, and a crafted head of meta tags that never close.
#include "suggestions/page_metadata.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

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
        page += "<div class=\"para\"><p>The harbour master's log for day " + QByteArray::number(n++) +
                " notes the wind, the <a href=\"https://example.org/tides/" + QByteArray::number(n) +
                "\">tides</a> and the boats that came in late &mdash; caf\xc3\xa9 owners counted them.</p>"
                "<img src=\"/p/" + QByteArray::number(n) + ".jpg\" alt=\"boats\"></div>\n";
    }
    return page + "</body></html>";
}

QByteArray craftedPage()
{
    QByteArray page = "<title>x</title>";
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
