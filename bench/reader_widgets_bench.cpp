// The reader's widgets on their paths to the screen: a quote card fitted,
// laid out and painted at scale 2 (its preview must come within a few
// frames), the card's PNG (off the main thread, reported without a target),
// and a book's contents list built and shown centred on a late heading.
#include "platform/look/fonts.h"
#include "reader/views/contents_list.h"
#include "reader/views/quote_card.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

// About 100 words of quote with contexts on both sides.
SharedQuote hundredWordQuote()
{
    const QString sentence = QStringLiteral("The lamps along the quay were lit one by one, as they had been for a century. ");
    SharedQuote quote;
    for (int i = 0; i < 6; ++i)
        quote.text += sentence;
    quote.text += QStringLiteral("And so the town slept.");
    quote.before = sentence + sentence;
    quote.after = QStringLiteral(" ") + sentence + sentence;
    quote.title = QStringLiteral("A Long Walk Through the Old Town");
    quote.site = QStringLiteral("Example Weekly");
    quote.byline = QStringLiteral("Ada Marsh");
    return quote;
}

void BM_QuoteCardPaint(benchmark::State& state)
{
    loadBundledFonts();
    const SharedQuote quote = hundredWordQuote();
    for (auto _ : state) {
        QImage image = paintQuoteCard(quote, QStringLiteral("quillmar.example"));
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QuoteCardPaint)->Unit(benchmark::kMillisecond);

void BM_QuoteCardEncode(benchmark::State& state)
{
    loadBundledFonts();
    const QImage image = paintQuoteCard(hundredWordQuote(), QStringLiteral("quillmar.example"));
    for (auto _ : state) {
        QByteArray png = quoteCardPng(image);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_QuoteCardEncode)->Unit(benchmark::kMillisecond);

void BM_ContentsListOpen(benchmark::State& state)
{
    QList<Heading> headings;
    for (int i = 0; i < 2000; ++i)
        headings.append({i, QStringLiteral("Chapter %1: The lamps along the quay, lit one by one").arg(i), 2 + i % 3});
    for (auto _ : state) {
        ContentsList list(headings, 1500, {});
        list.show();
        QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
        list.render(&frame);
        benchmark::DoNotOptimize(list.verticalScrollBar()->value());
    }
}
BENCHMARK(BM_ContentsListOpen)->Unit(benchmark::kMillisecond);

} // namespace
