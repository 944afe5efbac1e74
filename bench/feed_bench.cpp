// Reading a large feed: about 150 items with HTML summaries in 400,000 bytes,
// the size of a busy news site's full feed.
#include "follows/feed_reader.h"

#include <benchmark/benchmark.h>

namespace {

// Times the feed reader on two feeds built in memory before the loop: one like a large news feed,
// and one that leans on entities declared in the feed itself. The first is timed through
// readFeedBody, the second through readFeedDocument, which also supplies the item counts. Those
// counts come from a further reading after the loop, outside the time, and show how many items
// each feed gave.
QByteArray largeFeed()
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                      "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
                      "xmlns:media=\"http://search.yahoo.com/mrss/\">\n<channel>\n"
                      "<title>The Daily Example</title><link>https://www.example.com/</link>"
                      "<description>News, analysis and opinion</description>\n";
    // The tags are escaped once and the entities twice: reading the XML turns lt and gt into real
    // tags but leaves rsquo and mdash as HTML entities, which need a second decoding.
    const QByteArray paragraph =
        "&lt;p&gt;The council&amp;rsquo;s plan, announced on Tuesday, would &lt;a href=\"https://www.example.com/"
        "topics/housing\"&gt;rebuild 4,000 homes&lt;/a&gt; over the next decade &amp;mdash; a figure critics "
        "called &lt;em&gt;modest&lt;/em&gt; given the waiting list.&lt;/p&gt;\n";
    int n = 0;
    // Stops 2,700 bytes short, because the size is looked at before an item is added and the last
    // item should still end near 400,000 bytes.
    while (feed.size() < 400000 - 2700) {
        const QByteArray id = QByteArray::number(++n);
        // n % 9 + 1 stays within 1 to 9, so the 0 written before it always makes a two-digit day,
        // and the hour runs from 10 to 22. Story 9 gets day 01 and hour 19.
        feed += "<item>\n<title>Story number " + id + ": the council's plan for the city, explained</title>\n"
                "<link>https://www.example.com/news/2024/may/0" + QByteArray::number(n % 9 + 1) + "/story-" + id + "</link>\n"
                "<guid isPermaLink=\"false\">https://www.example.com/p/" + id + "</guid>\n"
                "<pubDate>Wed, 0" + QByteArray::number(n % 9 + 1) + " May 2024 " + QByteArray::number(10 + n % 13)
              + ":30:00 GMT</pubDate>\n<dc:creator>A. Writer</dc:creator>\n"
                "<category>News</category><category>Housing</category><category>Politics</category>\n"
                "<description>" + paragraph.repeated(7) + "</description>\n"
                "<content:encoded><![CDATA[<figure><img src=\"https://i.example.com/" + id + ".jpg\"/>"
                "<figcaption>A street in the city.</figcaption></figure><p>Full text follows.</p>"
                "<p>More of the story, with <b>bold</b> and <i>italic</i> words, and a link.</p>]]></content:encoded>\n"
                "<media:content url=\"https://i.example.com/" + id + ".jpg\" width=\"1200\"/>\n"
                "</item>\n";
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

void BM_ReadFeed(benchmark::State& state)
{
    const QByteArray feed = largeFeed();
    const QUrl base(QStringLiteral("https://www.example.com/rss"));
    for (auto _ : state) {
        auto items = quillmar::readFeedBody(feed, base);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * feed.size());
    state.counters["items"] = double(quillmar::detail::readFeedDocument(feed, base).items.size());
    state.counters["bytes"] = double(feed.size());
}
BENCHMARK(BM_ReadFeed)->Unit(benchmark::kMillisecond);

// A 1 MB feed that declares one long entity of its own and refers to it in
// every title: expanded in full it would be gigabytes of text.
void BM_ReadFeedEntities(benchmark::State& state)
{
    QByteArray feed = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY big \"" + QByteArray(4000, 'x')
                    + "\"><!ENTITY co \"Example &amp; Co\">]><rss><channel>";
    for (int n = 0; feed.size() < (1 << 20) - 200; ++n) {
        // Each title holds 200 references of five bytes, about 1,000 bytes in the feed, but they
        // would be 800,000 characters if all were expanded.
        feed += "<item><title>&co; " + QByteArray("&big;").repeated(200) + "</title><link>https://www.example.com/"
              + QByteArray::number(n) + "</link></item>";
    }
    feed += "</channel></rss>";
    const QUrl base(QStringLiteral("https://www.example.com/rss"));
    for (auto _ : state) {
        auto document = quillmar::detail::readFeedDocument(feed, base);
        benchmark::DoNotOptimize(document);
    }
    state.counters["items"] = double(quillmar::detail::readFeedDocument(feed, base).items.size());
    state.counters["bytes"] = double(feed.size());
}
BENCHMARK(BM_ReadFeedEntities)->Unit(benchmark::kMillisecond);

} // namespace
