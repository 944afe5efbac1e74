/*
 * Feeds small hand-built documents to the feed reader and compares the items that come out: which
 * are kept, in what order, and with which title, address, date and summary. Most tests go through
 * readFeedBody, which gives the wanted items, newest first and at most twelve, or an empty
 * optional. Those that need every item or the reader's error call detail::readFeedDocument
 * instead. Date reading, summary cleaning, the filter for wanted items and the entity table are
 * also tested on their own. Several inputs are hostile by design, and for some of these more than
 * one outcome is accepted.
 */
#include "follows/feed_date.h"
#include "follows/feed_encoding.h"
#include "platform/html_entities.h"
#include "follows/feed_reader.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

const QUrl feedBase(QStringLiteral("https://example.com/feed"));

// Wraps items in a channel that has a title and link of its own, which must not be taken for an
// item's. The XML declaration is exactly 21 bytes long, and BytesThatAreNotUtf8LoseNoItem cuts it
// off by that number, so a change to it must be made there too.
QByteArray rss(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Site</title>"
           "<link>https://example.com/</link>" + items + "</channel></rss>";
}

QByteArray atom(const QByteArray& entries)
{
    return "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Site</title>" + entries + "</feed>";
}

// The texts go in as raw XML without escaping, so callers can pass references such as &amp; or
// invalid bytes. An empty date leaves out the pubDate element altogether.
QByteArray item(const QByteArray& title, const QByteArray& link, const QByteArray& date = {})
{
    QByteArray xml = "<item><title>" + title + "</title><link>" + link + "</link>";
    if (!date.isEmpty())
        xml += "<pubDate>" + date + "</pubDate>";
    return xml + "</item>";
}

// An empty optional and an empty list both become an empty list, so a case that expects {} accepts
// either.
QStringList urls(const std::optional<QList<FeedItem>>& items)
{
    QStringList list;
    if (items) {
        for (const FeedItem& i : *items)
            list << i.url.toString();
    }
    return list;
}

// QDateTime compares instants, so the expectations are given in UTC whatever offset the feed
// states.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

TEST(FeedReader, LinksTitlesAndAddresses)
{
    // The cases compare addresses only. An expected {} means that the item was dropped, whether
    // for its title, its link or the scheme of its address.
    struct Case { const char* name; QByteArray feed; QStringList urls; };
    const Case cases[] = {
        {"RSS link text surrounded by newlines is trimmed",
         rss(item("A", "\n  https://example.com/a  \n")), {"https://example.com/a"}},
        {"Atom enclosure link before a plain link: the plain one",
         atom("<entry><title>A</title><link rel=\"enclosure\" href=\"https://example.com/a.mp3\"/>"
              "<link href=\"https://example.com/a\"/></entry>"), {"https://example.com/a"}},
        {"Atom entry whose only link is self is dropped",
         atom("<entry><title>A</title><link rel=\"self\" href=\"https://example.com/a\"/></entry>"), {}},
        {"relative link resolves against the feed's address",
         rss(item("A", "/2024/story")), {"https://example.com/2024/story"}},
        {"mailto link drops the item", rss(item("A", "mailto:someone@example.com")), {}},
        {"made-up scheme that begins with http drops the item", rss(item("A", "httpx://example.com/a")), {}},
        {"file link drops the item", rss(item("A", "file:///etc/passwd")), {}},
        {"empty title drops the item", rss(item("", "https://example.com/a")), {}},
        {"missing title drops the item", rss("<item><link>https://example.com/a</link></item>"), {}},
        {"empty link drops the item", rss(item("A", "")), {}},
        {"first title and first link win",
         rss("<item><title>A</title><title>B</title><link>https://example.com/a</link>"
             "<link>https://example.com/b</link></item>"), {"https://example.com/a"}},
        {"undeclared dc: prefix keeps the items after it",
         rss(item("A", "https://example.com/a", "") + "<item><title>B</title><dc:creator>X</dc:creator>"
             "<link>https://example.com/b</link></item>" + item("C", "https://example.com/c")),
         {"https://example.com/a", "https://example.com/b", "https://example.com/c"}},
        {"RSS 1.0 items",
         "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\"><channel><title>S</title></channel>"
         "<item rdf:about=\"https://example.com/r\"><title>R</title><link>https://example.com/r</link>"
         "<dc:date>2024-05-01T08:30:00Z</dc:date></item></rdf:RDF>", {"https://example.com/r"}},
        {"a broken document keeps the items completed before the break",
         "<rss><channel>" + item("A", "https://example.com/a") + "<item><title>B</ti", {"https://example.com/a"}},
        {"not XML at all gives nothing", "<html><body>Hello", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urls(readFeedBody(c.feed, feedBase)), c.urls) << c.name;
}

TEST(FeedReader, ItemFieldsAndSummaries)
{
    // The description is HTML escaped once for XML. Reading the XML turns &amp;nbsp; into &nbsp;
    // and &lt;b&gt; into <b>; cleaning then removes the tags, reads the reference, and folds the
    // two line breaks into one space.
    const QByteArray feed = rss(
        "<item><title>  Hello there  </title><link>https://example.com/a</link>"
        "<description>&lt;p&gt;Hello&amp;nbsp;&lt;b&gt;world&lt;/b&gt;&lt;br&gt;&lt;br&gt;Again</description>"
        "<pubDate>Wed, 01 May 2024 08:30:00 GMT</pubDate></item>");
    const auto items = readFeedBody(feed, feedBase);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->at(0).title, u"Hello there");
    EXPECT_EQ(items->at(0).summary, u"Hello world Again");
    EXPECT_EQ(items->at(0).date, utc(2024, 5, 1, 8, 30, 0));

    // A summary that cleans to nothing leaves room for a later one; CDATA counts.
    const QByteArray second = atom(
        "<entry><title>A</title><link href=\"https://example.com/a\"/><summary>&lt;img src=x&gt;</summary>"
        "<summary><![CDATA[<p>Second <i>one</i></p>]]></summary><updated>2024-05-01T08:30:00+02:00</updated>"
        "<published>2020-01-01T00:00:00Z</published></entry>");
    const auto later = readFeedBody(second, feedBase);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->at(0).summary, u"Second one");
    // 08:30 at +02:00 is 06:30 in UTC. The published date of 2020 comes later in the entry and is
    // ignored.
    EXPECT_EQ(later->at(0).date, utc(2024, 5, 1, 6, 30, 0)) << "the first date element of the entry wins";
}

TEST(FeedReader, SummaryCleaning)
{
    // Names are matched by case, so &Eacute; is read while &EACUTE; stays. A < that opens no
    // complete tag is ordinary text, and a no-break space counts as white space when runs are
    // folded and ends trimmed.
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {"<p>Hello&nbsp;<b>world</b><br><br>Again", "Hello world Again"},
        // References are read once; a name the reader does not know stays
        // as written.
        {"Fish &amp; chips &AMP; peas &amp;lt;b&amp;gt;", "Fish & chips &AMP; peas &lt;b&gt;"},
        {"Caf&eacute; &Eacute;t&eacute; &EACUTE; &#x43;af&#233;", "Caf\u00e9 \u00c9t\u00e9 &EACUTE; Caf\u00e9"},
        {"a <> b", "a <> b"},
        {"a < b and no closing", "a < b and no closing"},
        {"x &#8217; y & z &bogus;", "x \u2019 y & z &bogus;"},
        {"  \n\t spaced \n out \u00a0 ", "spaced out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::cleanSummary(c.in), c.out) << c.in.toStdString();

    // A summary is cut to 300 characters, with nothing added to mark the cut.
    EXPECT_EQ(detail::cleanSummary(QString(500, u'x')), QString(300, u'x'));
    // The cut counts characters as a reader sees them: an accent stays with its letter.
    const QString accented = QString(299, u'a') + QStringLiteral("e\u0301") + QStringLiteral("zzz");
    // The accented letter is two code units, so the result is 301 units long but 300 visible
    // characters. A plain cut at 300 units would leave a bare e.
    EXPECT_EQ(detail::cleanSummary(accented), QString(299, u'a') + QStringLiteral("e\u0301"));

    // Crafted descriptions that make a backtracking pattern retry from every
    // position: a tag that never closes, entities that never end.
    const QString openTags = QString(200000, u'<');
    // None of the 200,000 signs begins a real tag, so they are all text and the first 300 remain.
    EXPECT_EQ(detail::cleanSummary(openTags), QString(300, u'<'));
    QString entities;
    for (int i = 0; i < 50000; ++i)
        entities += QStringLiteral("&abc");
    // Without a semicolon &abc is no reference and stays as written: 200,000 characters go in and
    // 300 come out.
    EXPECT_EQ(detail::cleanSummary(entities).size(), 300);
}

// Feeds that escape the HTML of a title or a description once more than
// XML needs, as many do: its references are read once, as a browser reads
// them, never twice, and never dropped.
TEST(FeedReader, ReferencesInTitlesAndSummariesAreReadOnce)
{
    // Two layers are undone, one by the XML reader and one by the reading of HTML references.
    // &amp;amp; becomes &amp; and then &, whereas &amp;amp;lt; becomes &amp;lt; and then &lt;,
    // where it must stop: a third pass would turn it into a tag.
    const QByteArray feed = rss("<item><title>AT&amp;amp;T &amp;amp; Caf&amp;eacute; &amp;amp;lt;b&amp;amp;gt;</title>"
                                "<link>https://example.com/a</link>"
                                "<description>&lt;p&gt;Caf&amp;eacute; &amp;amp; bar&amp;#8217;s &amp;nbsp;menu&lt;/p&gt;"
                                "</description></item>"
                                + item("Fish &amp; chips", "https://example.com/b"));
    const auto items = readFeedBody(feed, feedBase);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(0).title, QStringLiteral("AT&T & Caf\u00e9 &lt;b&gt;"));
    EXPECT_EQ(items->at(0).summary, QStringLiteral("Caf\u00e9 & bar\u2019s menu"));
    // This title is escaped only once, so the second pass meets a bare & followed by a space and
    // must leave it alone.
    EXPECT_EQ(items->at(1).title, QStringLiteral("Fish & chips"));
}

TEST(FeedReader, Dates)
{
    // Offsets are taken off to reach UTC: EDT is four hours behind, so 08:30 becomes 12:30, and
    // -0500 gives 13:30. Seconds may be missing only where a weekday is given. Days that do not
    // exist, such as 31 February, are refused and not rolled over into the next month.
    struct Case { const char* text; std::optional<QDateTime> date; };
    const Case cases[] = {
        {"2024-05-01T08:30:00Z", utc(2024, 5, 1, 8, 30, 0)},
        {"2024-05-01T08:30:00+02:00", utc(2024, 5, 1, 6, 30, 0)},
        {"2024-05-01T08:30:00.250Z", utc(2024, 5, 1, 8, 30, 0, 250)},
        {"Wed, 01 May 2024 08:30:00 GMT", utc(2024, 5, 1, 8, 30, 0)},
        {"Wed, 01 May 2024 08:30:00 +0200", utc(2024, 5, 1, 6, 30, 0)},
        {"Wed, 01 May 2024 08:30:00 EDT", utc(2024, 5, 1, 12, 30, 0)},
        {"01 May 2024 08:30:00 -0500", utc(2024, 5, 1, 13, 30, 0)},
        {"Wed, 01 May 2024 08:30 +0000", utc(2024, 5, 1, 8, 30, 0)},
        {"01 May 2024 08:30 +0000", std::nullopt}, // no weekday and no seconds: none of the forms
        {"2024-05-01", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"2024-13-01T08:30:00Z", std::nullopt},
        {"Wed, 31 Feb 2024 08:30:00 GMT", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFeedDate(QString::fromUtf8(c.text)), c.date) << c.text;

    // Crafted date texts that invite a pattern to retry: long runs of what
    // almost fits.
    EXPECT_FALSE(parseFeedDate(QStringLiteral("Wed, 01 May 2024 08:30:00 ") + QString(100000, u'x') + u' '));
    // A fraction as such is allowed, as .250 above shows; one of 100,000 digits must be refused,
    // and without a long search.
    EXPECT_FALSE(parseFeedDate(QStringLiteral("2024-05-01T08:30:00.") + QString(100000, u'1')));
    EXPECT_FALSE(parseFeedDate(QString(100000, u' ') + QStringLiteral("1 May 2024 08:30:00")));
}

TEST(FeedReader, WantedItems)
{
    // Addresses are judged by their path, without regard to case, as /VIDEO/ shows. In titles the
    // match is narrower: "Podcast" as a word of its own rules a story out, but "Podcasting" does
    // not, and "video" counts after a closing dash, even with white space behind it, but not at
    // the start of "Videos we loved".
    struct Case { const char* title; const char* url; bool wanted; };
    const Case cases[] = {
        {"Story", "https://example.com/news/some-story", true},
        {"Story", "https://example.com/news/live/some-story", false},
        {"Story", "https://example.com/podcasts/episode-1", false},
        {"Story", "https://example.com/VIDEO/clip", false},
        {"Story", "https://example.com/gallery/pics", false},
        {"Election night \u2013 As it happened", "https://example.com/a", false},
        {"Listen: the week", "https://example.com/a", false},
        {"Watch: the goal", "https://example.com/a", false},
        {"The Daily Podcast", "https://example.com/a", false},
        {"Highlights - video", "https://example.com/a", false},
        {"Highlights \u2013 video\t", "https://example.com/a", false},
        {"Podcasting grows", "https://example.com/a", true},
        {"Videos we loved", "https://example.com/a", true},
    };
    for (const Case& c : cases) {
        // The date is left empty, so in this table the title and the address alone decide.
        const FeedItem item{QString::fromUtf8(c.title), QUrl(QString::fromUtf8(c.url)), std::nullopt, {}};
        EXPECT_EQ(isWantedFeedItem(item), c.wanted) << c.title << " " << c.url;
    }
}

TEST(FeedReader, NewestTwelveWantedFirstUndatedLast)
{
    // The stories stand oldest first in the feed, so merely taking the first twelve would give 1
    // to 12. Sorting before the cut gives 30 down to 19.
    QByteArray items;
    for (int day = 1; day <= 30; ++day) {
        const QByteArray n = QByteArray::number(day);
        items += item("Story " + n, "https://example.com/s" + n,
                      QDateTime(QDate(2024, 5, day), QTime(8, 0), QTimeZone::utc()).toString(Qt::ISODate).toUtf8());
    }
    const auto newest = readFeedBody(rss(items), feedBase);
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->size(), 12);
    EXPECT_EQ(newest->first().title, u"Story 30");
    EXPECT_EQ(newest->last().title, u"Story 19");

    // An unreadable date such as "yesterday" does not cost the item its place; it counts as
    // undated. Undated items follow the dated ones and keep the order they had in the feed.
    const auto ordered = readFeedBody(rss(item("Undated", "https://example.com/u", "yesterday")
                                          + item("Old", "https://example.com/o", "2020-01-01T00:00:00Z")
                                          + item("Undated too", "https://example.com/u2")
                                          + item("New", "https://example.com/n", "2024-01-01T00:00:00Z")),
                                      feedBase);
    EXPECT_EQ(urls(ordered), QStringList({"https://example.com/n", "https://example.com/o",
                                          "https://example.com/u", "https://example.com/u2"}));

    // The first item is ruled out by its title and the second by its address. When no wanted item
    // is left the result is an empty optional, not an empty list.
    EXPECT_FALSE(readFeedBody(rss(item("Morning Podcast", "https://example.com/a")
                                  + item("Story", "https://example.com/podcast/b")), feedBase));
}

TEST(FeedReader, EncodingsAndHostileDocuments)
{
    // Declared legacy encodings are decoded, not refused.
    const QByteArray latin = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><item>"
                             "<title>\x93Quoted\x94 caf\xe9</title><link>https://example.com/a</link></item></channel></rss>";
    const auto decoded = readFeedBody(latin, feedBase);
    ASSERT_TRUE(decoded);
    // In Windows-1252 the bytes 93 and 94 are curly quotes; read as Latin 1 they would be control
    // characters.
    EXPECT_EQ(decoded->at(0).title, QStringLiteral("\u201cQuoted\u201d caf\u00e9"));
    const QByteArray big5 = "<?xml version=\"1.0\" encoding=\"big5\"?><rss><channel><item>"
                            "<title>\xa4\xa4\xa4\xe5</title><link>https://example.com/b</link></item></channel></rss>";
    const auto chinese = readFeedBody(big5, feedBase);
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->at(0).title, QStringLiteral("\u4e2d\u6587"));

    // External entities are never fetched or read.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                                "<rss><channel><item><title>A&secret;</title><link>https://example.com/a</link></item></channel></rss>";
    const auto safe = readFeedBody(external, feedBase);
    // Refusing the feed and keeping the item without the entity are both acceptable. What must not
    // appear is text from the password file, where the root account's line begins with "root:".
    if (safe) {
        EXPECT_FALSE(safe->at(0).title.contains(u"root:"));
    }

    // Nested entities cannot blow up into gigabytes.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"lol\">";
    // Each level repeats the one below ten times, so &l9; stands for a thousand million copies of
    // "lol", or three thousand million characters, from a document of well under a kilobyte or
    // two.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><rss><channel><item><title>&l9;</title><link>https://example.com/a</link></item></channel></rss>";
    const auto bounded = readFeedBody(laughs, feedBase);
    if (bounded) {
        EXPECT_LT(bounded->at(0).title.size(), 100000);
    }

    // One long entity referred to again and again may add only so much text
    // in all: the reading stops there and keeps the items it completed.
    QByteArray repeated = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY big \"" + QByteArray(4000, 'x') + "\">]>"
                          "<rss><channel><item><title>First</title><link>https://example.com/first</link></item>"
                          "<item><title>" + QByteArray("&big;").repeated(20000) + "</title><link>https://example.com/b</link></item>"
                          "</channel></rss>";
    // 20,000 references to 4,000 characters would make 80 million characters, although the body
    // itself is only a little over 100,000 bytes and so passes the size limit. The first item was
    // complete before the stop and is kept; the second is not.
    const auto kept = readFeedBody(repeated, feedBase);
    ASSERT_TRUE(kept);
    EXPECT_EQ(urls(kept), QStringList{QStringLiteral("https://example.com/first")});
    // readFeedBody hands out items only, so the document is read again here to see that the early
    // stop is reported as an error.
    const detail::FeedDocument document = detail::readFeedDocument(repeated, feedBase);
    EXPECT_FALSE(document.error.isEmpty());
    // The same entity used a few times is no attack.
    const QByteArray fewTimes = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY co \"Example &amp; Co\">]>"
                                "<rss><channel><item><title>&co; news, by &co;</title><link>https://example.com/c</link></item></channel></rss>";
    const auto few = readFeedBody(fewTimes, feedBase);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->at(0).title, QStringLiteral("Example & Co news, by Example & Co"));

    // Past 10 MB a body is not read at all.
    QByteArray huge = rss(item("A", "https://example.com/a") + QByteArray(MaxFeedBytes, ' '));
    // The item is complete and stands before the padding, so only the size of the body can be the
    // reason for refusing it.
    EXPECT_FALSE(readFeedBody(huge, feedBase));
}

TEST(FeedReader, BytesThatAreNotUtf8LoseNoItem)
{
    // A Windows-1252 quote in a feed that says it is UTF-8 (or says nothing)
    // stopped the reader at that byte, and every item after it was lost.
    auto titles = [](const QByteArray& feed) {
        // This goes to the document reader because readFeedBody would keep only twelve of the
        // eighty items below.
        QStringList list;
        for (const FeedItem& i : detail::readFeedDocument(feed, feedBase).items)
            list << i.title;
        return list;
    };
    QByteArray fiveAndOne;
    for (int n = 1; n <= 5; ++n)
        fiveAndOne += item("Good " + QByteArray::number(n), "https://example.com/" + QByteArray::number(n));
    // The literal is split after \x93 because a hex escape takes in every hex digit that follows,
    // and b, a and d are all hex digits.
    fiveAndOne += item("The \x93" "bad\x94 one", "https://example.com/bad");
    // The 21 bytes removed are the declaration that rss() writes. XML allows only one, at the very
    // start, and here it must be the one that names UTF-8.
    const QStringList six = titles("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + rss(fiveAndOne).mid(21));
    ASSERT_EQ(six.size(), 6) << six.join(u'|').toStdString();
    EXPECT_EQ(six.last(), QStringLiteral("The \ufffdbad\ufffd one"));
    EXPECT_EQ(titles(rss(fiveAndOne)).size(), 6) << "no declared encoding reads as UTF-8 too";

    QByteArray eighty;
    // The bad byte is in item 75, so a reader that stopped there would lose that item and the five
    // behind it.
    for (int n = 1; n <= 80; ++n)
        eighty += item(n == 75 ? "Caf\xe9 " + QByteArray::number(n) : "Story " + QByteArray::number(n),
                       "https://example.com/" + QByteArray::number(n));
    EXPECT_EQ(titles(rss(eighty)).size(), 80);

    // A CDATA block that is not valid UTF-8 is skipped and the rest of its
    // item read; valid blocks, and "<![CDATA[" inside a comment, are text
    // and markup as ever.
    const QByteArray blocks = rss(
        "<!-- an old <![CDATA[ note -->"
        "<item><title>A \xff</title><link>https://example.com/a</link>"
        "<description><![CDATA[<p>Caf\xe9</p>]]></description><description>Plain</description></item>"
        "<item><title><![CDATA[B & b]]></title><link>https://example.com/b</link>"
        "<description><![CDATA[<p>Fine</p>]]></description></item>");
    // In the first item the block with \xe9 is left out whole, so the second description becomes
    // the summary, while the stray \xff in the title is only replaced by U+FFFD. If the marker in
    // the comment were taken for the start of a block, it would swallow everything up to the first
    // ]]>, including the start of that item.
    const QList<FeedItem> read = detail::readFeedDocument(blocks, feedBase).items;
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].title, QStringLiteral("A \ufffd"));
    EXPECT_EQ(read[0].summary, u"Plain");
    EXPECT_EQ(read[1].title, u"B & b");
    EXPECT_EQ(read[1].summary, u"Fine");

    // Only documents read as UTF-8 are mended; a declared legacy encoding is decoded.
    EXPECT_FALSE(detail::repairedUtf8Xml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss>caf\xe9</rss>"));
    // \xc3\xa9 is valid UTF-8, so there is nothing to mend and the result tests false.
    EXPECT_FALSE(detail::repairedUtf8Xml(rss(item("Caf\xc3\xa9", "https://example.com/a"))));
}

TEST(FeedReader, HtmlNamedEntitiesAreTheirCharacters)
{
    // Feeds with a document type (RSS 0.91, XHTML) use HTML's names; the
    // reader knows only XML's five and dropped the others.
    const QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
                               "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">";
    // The text has no XML declaration of its own, so each variant below can put its own beginning
    // in front of it.
    auto feed = [](const QByteArray& description) -> QByteArray {
        return "<rss version=\"0.91\"><channel><title>S</title>"
               "<item><title>Caf&eacute; two &mdash; &Eacute;t&eacute; &amp; co&hellip;</title>"
               "<link>https://example.com/a</link><description>" + description + "</description></item></channel></rss>";
    };
    // Without a document type the names resolve all the same; a name HTML
    // does not know is dropped where a document type allows it.
    for (const QByteArray& text : {doctype + feed("Na&iuml;ve &bogus;&lt;b&gt;end"),
                                   "<?xml version=\"1.0\"?>" + feed("Na&iuml;ve &lt;b&gt;end")}) {
        const auto items = readFeedBody(text, feedBase);
        ASSERT_TRUE(items) << text.left(60).toStdString();
        EXPECT_EQ(items->at(0).title, QStringLiteral("Caf\u00e9 two \u2014 \u00c9t\u00e9 & co\u2026"));
        // Both variants must end in the same summary: &bogus; leaves nothing behind, and the <b>
        // tag is removed without joining the words on either side.
        EXPECT_EQ(items->at(0).summary, QStringLiteral("Na\u00efve end"));
    }
    // The name is passed without its & and semicolon.
    EXPECT_EQ(detail::htmlEntity(u"nbsp"), QChar(0x00a0));
    EXPECT_EQ(detail::htmlEntity(u"AElig"), QChar(0x00c6));
    EXPECT_EQ(detail::htmlEntity(u"zwnj"), QChar(0x200c));
    // Only an exact name is found: a wrong case, a name cut short and an empty name all give
    // nothing.
    EXPECT_FALSE(detail::htmlEntity(u"EACUTE"));
    EXPECT_FALSE(detail::htmlEntity(u"eacut"));
    EXPECT_FALSE(detail::htmlEntity(u""));
}
