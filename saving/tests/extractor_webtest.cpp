/*
 * Runs the real extractor against pages of a local server and checks what it saves: Markdown,
 * metadata, failure texts, time limits, turn-taking and the sign-in detour. A test registers
 * routes, calls extractNow() with one of their addresses, and compares the result, often together
 * with the number of times the server was asked. The extractor, the defaults and the web profile
 * are shared by the tests, so the fixture resets times, defaults and remembered detours before
 * each one, and a test that changes more puts it back itself.
 */
#include "saving/extractor.h"
#include "saving/page_source.h"
#include "saving/signed_in.h"
#include "saving/tests/support/extraction_driver.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"

#include "platform/defaults.h"
#include "platform/web_profile.h"
#include "saving/extractor_cookies.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <QCoro/QCoroTask>
#include <QWebEnginePage>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;
using testing::extractNow;

// The page most tests build on. Its details are checked one by one: relative links that must
// become absolute, an inline data: picture that must be dropped, and a title that keeps the site's
// name. Other tests insert their own markup by replacing the nav start tag or the article end tag,
// so both must stay in it.
const QByteArray ArticlePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>The Quiet Harbour | Coast Weekly</title>
<meta property="og:site_name" content="Coast Weekly">
<meta name="author" content="Ada Marsh">
</head><body>
<nav><a href="/">Home</a> <a href="/about">About</a></nav>
<article>
<h1>The Quiet Harbour</h1>
<p>The harbour lay still in the early morning, its boats resting against the old stone quay while the
tide turned slowly beneath them. Fishermen had long since gone out, and only the gulls remained.</p>
<p>By noon the market square filled with voices, baskets of mackerel and crab lined the cobbles, and the
smell of salt and tar drifted up the narrow lanes toward the chapel on the hill above the town.</p>
<p><img src="/pictures/boat.jpg" alt="A boat"> <img src="data:image/png;base64,iVBORw0KGgo=" alt="inline"></p>
<p>In the evening the lamps were lit one by one along the harbour wall, and the water took their light and
held it, trembling, until the last of the boats came home and the town fell quiet again for the night.</p>
<p>Read <a href="/next">the next part</a> of the story.</p>
</article></body></html>)";

// Offers the article page under /article on a server that belongs to one test. GoogleTest builds a
// new fixture for each test, so routes and hit counts start afresh, while the extractor carries
// over and has to be reset in SetUp().
class ExtractorTest : public ::testing::Test {
protected:
    // Short settles, for speed; the watchdogs keep the product's times, or
    // a busy machine's (QUILLMAR_TEST_TIME_FACTOR), so a test waits for what
    // it checks however slow the machine, and only the tests of a watchdog
    // shorten it (watchdogs()).
    static Extractor::Timings quick()
    {
        Extractor::Timings timings;
        timings.settleMs = 150;
        timings.bridgeSettleMs = 200;
        // Starts from the product's own value, which the default-constructed Timings holds, and
        // hands it to testDeadlineMs() for the machine's speed.
        timings.watchdogMs = quillmar::testing::testDeadlineMs(timings.watchdogMs);
        timings.unansweredScriptMs = quillmar::testing::testDeadlineMs(timings.unansweredScriptMs);
        return timings;
    }
    // Replaces both time limits and keeps the short settles. The numbers are used as given, so a
    // caller that wants them stretched for a slow machine passes them through testDeadlineMs()
    // first.
    static void watchdogs(int watchdogMs, int unansweredScriptMs)
    {
        Extractor::Timings timings = quick();
        timings.watchdogMs = watchdogMs;
        timings.unansweredScriptMs = unansweredScriptMs;
        Extractor::shared().setTimingsForTesting(timings);
    }

    void SetUp() override
    {
        // Undoes the limits that an earlier test may have shortened with watchdogs().
        Extractor::shared().setTimingsForTesting(quick());
        Defaults::shared().resetForTesting();
        // Hosts that already took the sign-in detour are not sent there again, and every test's
        // server has the same host, so one test's detour would otherwise suppress the next one's.
        Extractor::shared().forgetBridgedForTesting();
        server.route(QStringLiteral("/article"), LocalHttpServer::Response::html(ArticlePage));
        server.route(QStringLiteral("/pictures/boat.jpg"), LocalHttpServer::Response::text("", "image/jpeg"));
    }

    LocalHttpServer server;
};

TEST_F(ExtractorTest, ReadsAnArticlePageIntoMarkdownWithAbsoluteLinks)
{
    const ExtractResult result = extractNow(server.url(QStringLiteral("/article")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const Extracted& page = result.value();
    // The title element is saved whole: the site's name after the bar stays, although it is also
    // reported as siteName.
    EXPECT_EQ(page.title, QStringLiteral("The Quiet Harbour | Coast Weekly"));
    EXPECT_EQ(page.byline, QStringLiteral("Ada Marsh"));
    EXPECT_EQ(page.siteName, QStringLiteral("Coast Weekly"));
    EXPECT_EQ(page.lang, QStringLiteral("en"));
    EXPECT_EQ(page.url, server.url(QStringLiteral("/article")).toString());
    EXPECT_TRUE(page.markdown.contains(QStringLiteral("The harbour lay still"))) << page.markdown.toStdString();
    // The page names the picture by path alone; the saved link must carry the full address, or it
    // would mean nothing outside the page.
    const QString picture = QStringLiteral("![A boat](%1)").arg(server.url(QStringLiteral("/pictures/boat.jpg")).toString());
    EXPECT_TRUE(page.markdown.contains(picture)) << page.markdown.toStdString();
    EXPECT_FALSE(page.markdown.contains(QStringLiteral("data:"))) << "pictures without a web address are dropped";
    EXPECT_TRUE(page.markdown.contains(QStringLiteral("(%1)").arg(server.url(QStringLiteral("/next")).toString())));
    EXPECT_FALSE(page.error);
    // The extractor must be free again once the answer is out, since later callers wait on this
    // flag's owner.
    EXPECT_FALSE(Extractor::shared().busy);
    ASSERT_FALSE(server.requests().isEmpty());
    // The first request is the page itself, so this is the browser identity that a site sees when
    // it decides what to serve.
    const QByteArray agent = server.requests().first().headers.value("user-agent");
    EXPECT_TRUE(agent.endsWith(" Version/17.4 Safari/605.1.15")) << agent.toStdString();
}

// A page that shows markup as words (an article about HTML) is saved with
// those words escaped, so its Markdown gives them back as text.
TEST_F(ExtractorTest, TextThatLooksLikeMarkupIsSavedAsText)
{
    // The browser decodes these entities before the page is read, so the extractor meets the words
    // as plain text with real angle brackets and has to escape them itself.
    server.route(QStringLiteral("/markup"), LocalHttpServer::Response::html(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Templates</title></head><body><article>
<h1>Templates</h1>
<p>Wrap inert markup in the &lt;template&gt; element, then clone it into the page whenever it is needed again.</p>
<p>&lt;!-- starts a comment, &lt;?php starts server code and &lt;b&gt;bold&lt;/b&gt; is bold; &amp;lt; is an entity.</p>
<p>Everything after those words must still be there when the article is read, every single word of it.</p>
<p>Code keeps its own text: <code>&lt;div&gt;</code> stays as it is inside the code span of the page.</p>
</article></body></html>)"));
    const ExtractResult result = extractNow(server.url(QStringLiteral("/markup")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QString markdown = result.value().markdown;
    // A backslash goes before what Markdown would take for markup. The page's &amp;lt; shows as
    // the four characters &lt; and must be saved with a backslash too, or rendering would turn it
    // into an angle bracket. Inside the code span nothing is escaped, because Markdown shows a
    // backslash there as it stands.
    for (const char* expected :
         {"the \\<template> element", "\\<!-- starts a comment, \\<?php starts server code and \\<b>bold\\</b> is bold; "
                                         "\\&lt; is an entity.",
          "Everything after those words", "`<div>`"})
        EXPECT_TRUE(markdown.contains(QString::fromUtf8(expected))) << expected << "\n" << markdown.toStdString();
}

// News pages set the author and the date in elements of their own inside
// one byline block, with no space between them.
TEST_F(ExtractorTest, ABylineJoinsItsElementsWithSpacesAndLeavesTheDateOut)
{
    struct Case {
        const char* what;
        const char* block;
        const char* byline;
    };
    // Two effects are checked together. Elements that touch in the markup are joined with a space,
    // as the bold name and the italic job title are, and a part marked as a date is dropped along
    // with the bar, the comma or the words that lead up to it, such as the French for "published
    // on".
    const Case cases[] = {
        {"a date class", R"(<div class="byline"><span class="author">by <a href="/jeff">Jeff Foust</a></span><span class="date">Monday, November 18, 2019</span></div>)",
         "by Jeff Foust"},
        {"a time element", R"(<p class="byline">By <a href="/ann">Ann Lee</a>, <a href="/bo">Bo Park</a><time datetime="2019-11-18">Nov. 18, 2019</time></p>)",
         "By Ann Lee, Bo Park"},
        {"separate elements", R"(<div class="author-box"><b>Jeff Foust</b><i>Senior staff writer</i></div>)",
         "Jeff Foust Senior staff writer"},
        {"a mark before a time element", R"(<p class="byline">By Jane Roe | <time datetime="2021-03-03">March 3, 2021</time></p>)",
         "By Jane Roe"},
        {"words before a time element", R"(<p class="byline">Par Jeanne Dupont, publié le <time datetime="2021-03-03">3 mars 2021</time></p>)",
         "Par Jeanne Dupont"},
    };
    // Body text shared by the cases. It is repeated four times to give the extractor an article to
    // find, and a phrase from it is looked for afterwards, so a right byline on a lost article
    // does not pass.
    const QByteArray paragraph = "<p>The launch slipped another week while engineers replaced a valve on the upper stage, and the "
                                 "company said the new date would hold as long as the weather did over the coast.</p>\n";
    for (const Case& c : cases) {
        // The same path is registered again for each case, so the pass reads the page of its own
        // case.
        server.route(QStringLiteral("/launch"), LocalHttpServer::Response::html(
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Launch slips</title></head><body><article>"
            "<h1>Launch slips</h1>" + QByteArray(c.block) + paragraph.repeated(4) + "</article></body></html>"));
        const ExtractResult result = extractNow(server.url(QStringLiteral("/launch")));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message.toStdString();
        EXPECT_EQ(result.value().byline, QString::fromUtf8(c.byline)) << c.what;
        EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("replaced a valve"))) << c.what;
    }
}

// Pictures and headings a page links as a block of their own (a picture
// in a box or a figure, as news sites set a lightbox link; a heading with
// its teaser) are saved one link to each block, never a link split over
// blank lines into a stray "[" line and a "](...)" line; a picture's words
// that break over lines in the page stay on the picture's line.
TEST_F(ExtractorTest, BlocksAPageLinksAreSavedAsLinksOfTheirOwn)
{
    struct Case {
        const char* what;
        const char* block;
        QStringList expected;
    };
    // Full addresses, because the cases write paths and the saved links are absolute.
    const QString big = server.url(QStringLiteral("/big/boat.jpg")).toString();
    const QString small = server.url(QStringLiteral("/small/boat.jpg")).toString();
    // A link around several blocks is repeated on each of them: the figure gives one link for the
    // picture and one for the caption, both with the title "Larger". A heading keeps its marks
    // outside, as ## followed by the link. Line breaks in the picture's words shrink to single
    // spaces. The inline link is the contrast, staying one link with its bold word inside.
    const Case cases[] = {
        {"a picture in a box",
         R"(<a href="/big/boat.jpg"><div><picture><source srcset="/small/boat.webp"><img src="/small/boat.jpg" alt="The boat at the quay"></picture></div></a>)",
         {QStringLiteral("[![The boat at the quay](%1)](%2)").arg(small, big)}},
        {"a figure with its caption",
         R"(<a href="/big/boat.jpg" title="Larger"><figure><img src="/small/boat.jpg" alt="Boat"><figcaption>The boat, at dawn</figcaption></figure></a>)",
         {QStringLiteral("[![Boat](%1)](%2 \"Larger\")").arg(small, big),
          QStringLiteral("[The boat, at dawn](%1 \"Larger\")").arg(big)}},
        {"a heading and its teaser",
         R"(<a href="/next"><h2>The next tide</h2><p>What the keeper wrote the morning after.</p></a>)",
         {QStringLiteral("## [The next tide](%1)").arg(server.url(QStringLiteral("/next")).toString()),
          QStringLiteral("[What the keeper wrote the morning after.](%1)").arg(server.url(QStringLiteral("/next")).toString())}},
        {"a linked picture whose words break over lines", "<p><a href=\"/next\"><img src=\"/small/boat.jpg\" "
                                                          "alt=\"To the story\n     without notes\n\"></a></p>",
         {QStringLiteral("[![To the story without notes](%1)](%2)").arg(small, server.url(QStringLiteral("/next")).toString())}},
        {"an inline link", R"(<p>Read <a href="/next">the <b>next</b> part</a> now.</p>)",
         {QStringLiteral("Read [the **next** part](%1) now.").arg(server.url(QStringLiteral("/next")).toString())}},
    };
    const QByteArray paragraph = "<p>The harbour lay still in the early morning, its boats resting against the old stone quay "
                                 "while the tide turned slowly beneath them and the gulls waited on the wall.</p>\n";
    for (const Case& c : cases) {
        server.route(QStringLiteral("/linked"), LocalHttpServer::Response::html(
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Harbour</title></head><body><article>"
            "<h1>Harbour</h1>" + paragraph.repeated(2) + QByteArray(c.block) + paragraph.repeated(2) + "</article></body></html>"));
        const ExtractResult result = extractNow(server.url(QStringLiteral("/linked")));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message.toStdString();
        const QString markdown = result.value().markdown;
        // Looks for a line equal to the expected one, not for a part of a line, so stray text
        // before or after a link fails as well.
        for (const QString& line : c.expected)
            EXPECT_TRUE(markdown.split(u'\n').contains(line)) << c.what << ": " << line.toStdString() << "\n"
                                                               << markdown.toStdString();
        // These are the two halves a link leaves when a blank line splits it.
        for (const QString& line : markdown.split(u'\n')) {
            EXPECT_NE(line.trimmed(), QStringLiteral("[")) << c.what;
            EXPECT_FALSE(line.trimmed().startsWith(QStringLiteral("]("))) << c.what;
        }
    }
}

// A table shows its header once, as Markdown holds it, in one row: a head
// of two rows (a league table's "Home" over its columns) is one row of
// each column's words, and a body row that repeats the header goes.
TEST_F(ExtractorTest, ATableShowsItsHeaderOnce)
{
    struct Case {
        const char* what;
        const char* table;
        const char* markdown;
    };
    // In the two-row head, "Club" spans both rows and is named once, while "Home" spans two
    // columns and is put before each of theirs, giving "Home W" and "Home L". A later row is
    // dropped when it repeats the header in full. The last case guards the limit: its row also
    // begins with "Club" but differs in the second cell, so it stays.
    const Case cases[] = {
        {"a head of two rows",
         "<table><thead><tr><th rowspan=\"2\">Club</th><th colspan=\"2\">Home</th><th colspan=\"2\">Away</th></tr>"
         "<tr><th>W</th><th>L</th><th>W</th><th>L</th></tr></thead>"
         "<tbody><tr><td>Harbour FC</td><td>4</td><td>1</td><td>2</td><td>3</td></tr></tbody></table>",
         "| Club | Home W | Home L | Away W | Away L |\n| --- | --- | --- | --- | --- |\n| Harbour FC | 4 | 1 | 2 | 3 |"},
        {"the header again in the body",
         "<table><thead><tr><th>Club</th><th>Pts</th></tr></thead><tbody><tr><td>Harbour FC</td><td>24</td></tr>"
         "<tr><th>Club</th><th>Pts</th></tr><tr><td>Quay United</td><td>19</td></tr></tbody></table>",
         "| Club | Pts |\n| --- | --- |\n| Harbour FC | 24 |\n| Quay United | 19 |"},
        {"one head row",
         "<table><thead><tr><th>Club</th><th>Pts</th></tr></thead><tbody><tr><td>Club</td><td>Pts of old</td></tr>"
         "</tbody></table>",
         "| Club | Pts |\n| --- | --- |\n| Club | Pts of old |"},
    };
    const QByteArray paragraph = "<p>The harbour lay still in the early morning, its boats resting against the old stone quay "
                                 "while the tide turned slowly beneath them and the gulls waited on the wall.</p>\n";
    for (const Case& c : cases) {
        server.route(QStringLiteral("/table"), LocalHttpServer::Response::html(
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>League</title></head><body><article>"
            "<h1>League</h1>" + paragraph.repeated(2) + QByteArray(c.table) + paragraph.repeated(2) + "</article></body></html>"));
        const ExtractResult result = extractNow(server.url(QStringLiteral("/table")));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message.toStdString();
        // The expected table is searched for as one piece with its line breaks, so a header row
        // left between the body rows breaks the match.
        EXPECT_TRUE(result.value().markdown.contains(QString::fromUtf8(c.markdown)))
            << c.what << "\n" << result.value().markdown.toStdString();
    }
}

// Builds an article whose byline block stands right after the heading, followed by enough text to
// be read as an article. The block goes in as markup, so plain text has to be escaped by the
// caller.
QByteArray bylinePage(const QByteArray& block)
{
    const QByteArray paragraph = "<p>The launch slipped another week while engineers replaced a valve on the upper stage, and the "
                                 "company said the new date would hold as long as the weather did over the coast.</p>\n";
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Launch slips</title></head><body><article>"
           "<h1>Launch slips</h1>" + block + paragraph.repeated(4) + "</article></body></html>";
}

// Pages that write the date into the byline's own text, unmarked.
TEST_F(ExtractorTest, ABylineLeavesOutADateWrittenAfterIt)
{
    // A date is cut only when a name is left before it: "Published 2 hours ago" and a lone "Last
    // Updated" line stay whole. The weekday rows turn on the calendar. "Sam" before 3 March 2021
    // could be read as a Saturday, but that day was a Wednesday, so it stays a surname, while
    // "Wed" goes. "Sun" goes in spite of the wrong day when commas on both sides set it apart.
    // "Mar" goes when it is the date's own month, as in "Mar. 3, 2021", and stays when the date
    // names its month again, as in "Mar 3 March 2021".
    const std::pair<const char*, const char*> cases[] = {
        {R"(<p class="byline">Carrie Arnold November 15, 2019</p>)", "Carrie Arnold"},
        {R"(<div class="byline">By admin - 2018-09-16</div>)", "By admin"},
        {R"(<span class="author">By FEDERICA LUSIARDI - 2019-04-10</span>)", "By FEDERICA LUSIARDI"},
        {R"(<p class="byline">By Ann Lee | Updated Monday, Nov. 18, 2019 at 10:30 a.m. EST</p>)", "By Ann Lee"},
        // Dates alone, and names that hold no date, stay as they are.
        {R"(<p class="byline">Last Updated: January 7, 2025</p>)", "Last Updated: January 7, 2025"},
        {R"(<p class="byline">By Theresa May</p>)", "By Theresa May"},
        // A time before the date, month and year alone, a time ago, a time
        // stamp, a reading time, and dates in other languages.
        {R"(<p class="byline">By Jane Roe Updated 10:15 AM EST, Tue March 3, 2021</p>)", "By Jane Roe"},
        {R"(<p class="byline">By Jane Roe, March 2021</p>)", "By Jane Roe"},
        {R"(<p class="byline">Jane Roe &middot; 2 hours ago</p>)", "Jane Roe"},
        {R"(<p class="byline">By Jane Roe | Updated an hour ago</p>)", "By Jane Roe"},
        {R"(<p class="byline">By Jane Roe 2021-03-03T10:15:00Z</p>)", "By Jane Roe"},
        {R"(<p class="byline">By Jane Roe &bull; 5 min read &bull;</p>)", "By Jane Roe"},
        {R"(<p class="byline">Jane Roe &middot; March 3, 2021 &middot; 12 min read</p>)", "Jane Roe"},
        {R"(<p class="byline">Von Jane Roe, 3. März 2021</p>)", "Von Jane Roe"},
        {R"(<p class="byline">Par Jean Dupont, mercredi 3 mars 2021</p>)", "Par Jean Dupont"},
        {R"(<p class="byline">Por Juan Pérez | 3 de marzo de 2021</p>)", "Por Juan Pérez"},
        {R"(<p class="byline">Anna Nowak, 3 marca 2021</p>)", "Anna Nowak"},
        {R"(<p class="byline">By Anh Do, March 3, 2021</p>)", "By Anh Do"},
        {R"(<p class="byline">Published 2 hours ago</p>)", "Published 2 hours ago"},
        // Words before the date and a time after it, in other languages; a
        // day and month alone, a weekday alone; names that are months or
        // weekdays stay.
        {R"(<p class="byline">Par Jeanne Dupont, publié le 3 mars 2021</p>)", "Par Jeanne Dupont"},
        {R"(<p class="byline">Par Jeanne Dupont, le 3 mars 2021 à 10h15</p>)", "Par Jeanne Dupont"},
        {R"(<p class="byline">Av Anna Berg, 3 mars 2021 kl. 10.15</p>)", "Av Anna Berg"},
        {R"(<p class="byline">Anna Virtanen 3.3.2021 klo 10.15</p>)", "Anna Virtanen"},
        {R"(<p class="byline">Von Max Mai, veröffentlicht am 3. März 2021 um 10:15 Uhr</p>)", "Von Max Mai"},
        {R"(<p class="byline">By Jane Roe, 10 March</p>)", "By Jane Roe"},
        {R"(<p class="byline">By Jane Roe &middot; Monday</p>)", "By Jane Roe"},
        {R"(<p class="byline">By May Li</p>)", "By May Li"},
        {R"(<p class="byline">Bo Le, le 3 mars 2021</p>)", "Bo Le"},
        {R"(<p class="byline">By Jane Sunday</p>)", "By Jane Sunday"},
        // A surname that reads as a weekday of one of the languages before a
        // date on another day stays with the name; a weekday the date falls
        // on, or one a mark sets apart, goes with the date. 3 March 2021 was
        // a Wednesday.
        {R"(<p class="byline">By Uncle Sam, 3 March 2021</p>)", "By Uncle Sam"},
        {R"(<p class="byline">Lucy Man, 3 March 2021</p>)", "Lucy Man"},
        {R"(<p class="byline">Peter Tor 3 March 2021</p>)", "Peter Tor"},
        {R"(<p class="byline">By Ed Sun, March 3, 2021</p>)", "By Ed Sun"},
        {R"(<p class="byline">Jon Sat &middot; 3 March 2021 &middot; 4 min read</p>)", "Jon Sat"},
        {R"(<p class="byline">Tom Fri, 3. März 2021</p>)", "Tom Fri"},
        {R"(<p class="byline">By Ana de la Mar, 3 de marzo de 2021</p>)", "By Ana de la Mar"},
        {R"(<p class="byline">By Ana de la Mar 3 March</p>)", "By Ana de la Mar"},
        {R"(<p class="byline">By Jane Roe Wed March 3, 2021</p>)", "By Jane Roe"},
        {R"(<p class="byline">By Jane Roe, Sun, 3 March 2021</p>)", "By Jane Roe"},
        {R"(<p class="byline">Par Jean Dupont mer. 3 mars 2021</p>)", "Par Jean Dupont"},
        {R"(<p class="byline">By Jane Roe, Tue 10 March</p>)", "By Jane Roe"},
        // A month's short name that is also a weekday's in one of the
        // languages ("mar." is Tuesday in French, Spanish and Italian), with
        // no mark before it, goes with the date it begins.
        {"<p class=\"byline\">BY Carrie Monroe\n      Mar. 3, 2021</p>", "BY Carrie Monroe"},
        {R"(<p class="byline">By Carrie Monroe Mar. 12, 2021 at 6:01 am</p>)", "By Carrie Monroe"},
        {"<div class=\"post-author\"><span>BY Carrie Monroe\n      Mar. 2021</span></div>", "BY Carrie Monroe"},
        {R"(<p class="byline">By Jane Roe Mar 3, 2021 · 4 min read</p>)", "By Jane Roe"},
        {R"(<p class="byline">Ana Mar 3 March 2021</p>)", "Ana Mar"},
        {"<p class=\"byline\">\u5c71\u7530\u592a\u90ce 2021\u5e743\u67083\u65e5</p>",
         "\u5c71\u7530\u592a\u90ce 2021\u5e743\u67083\u65e5"},
    };
    // The markup doubles as the label in the messages, which tells the many rows apart.
    for (const auto& [block, byline] : cases) {
        server.route(QStringLiteral("/launch"), LocalHttpServer::Response::html(bylinePage(block)));
        const ExtractResult result = extractNow(server.url(QStringLiteral("/launch")));
        ASSERT_TRUE(result.ok()) << block << ": " << result.error().message.toStdString();
        EXPECT_EQ(result.value().byline, QString::fromUtf8(byline)) << block;
    }
}

// Random bylines: a name, then (or not) a separator and a date in one of
// the forms pages write: spelled out or in numbers, with or without a
// weekday, a time after or before it, or words before it; month and year
// alone; a time stamp; a time ago; a reading time before or after it; and
// dates as Qt's locales write them in other languages. The saved byline is
// the name alone.
TEST_F(ExtractorTest, ABylineOfAnyNameKeepsTheNameWithoutTheDateAfterIt)
{
    // Several of these are also months: May, June and Dec as first names, March as a last name.
    // Others merely begin like a short weekday, as Sunstein and Monroe do. A rule that cuts on
    // such words alone would eat part of the name.
    const QStringList firsts = {"Carrie", "Ana", "Jean-Luc", "May", "June", "Dec", "Ö. Şahin", "Mary Ellen", "Bo"};
    const QStringList lasts = {"Arnold", "LUSIARDI", "O'Neil", "Sunstein", "March", "Monroe", "de la Cruz", "Nguyen",
                               "Smith-Jones", "Do", "Le"};
    const QStringList leads = {"", "By ", "by ", "Written by ", "BY ", "Von ", "Par "};
    // One spelling for each month, in calendar order, because the loop looks it up by number; long
    // and short forms, with and without a full stop, are mixed.
    const QStringList months = {"January", "February", "Mar.", "Apr", "May", "June", "July", "Aug.", "Sept.", "October", "Nov", "December"};
    // The line break with its indentation stands for a byline that wraps in the page's source,
    // where nothing but white space parts the name from the date.
    const QStringList separators = {" ", " - ", " – ", " — ", " | ", " · ", ", ", "\n      ", " / ", " • "};
    // An entry that is listed several times is drawn more often, which sets how many bylines have
    // no words before the date. The times below work the same way.
    const QStringList words = {"", "", "", "Updated ", "Published: ", "on ", "Posted on ", "Last updated "};
    const QStringList times = {"", "", " 3:46 PM", " at 6:01 am", ", 14:05", " at 10:30 a.m. EST"};
    const QStringList timesBefore = {"10:15 AM EST, ", "9:02 pm ", "14:05 - ", "6:01 a.m. on "};
    const QStringList units = {"second", "minute", "hour", "day", "week", "month", "year", "min", "hr"};
    // QLocale writes the dates of these languages itself, so their month names and orders come
    // from Qt's data and not from a list kept here.
    const QList<QLocale> locales = {QLocale(QLocale::German), QLocale(QLocale::French), QLocale(QLocale::Spanish),
                                    QLocale(QLocale::Italian), QLocale(QLocale::Portuguese), QLocale(QLocale::Dutch),
                                    QLocale(QLocale::Swedish), QLocale(QLocale::Danish), QLocale(QLocale::Polish),
                                    QLocale(QLocale::Czech), QLocale(QLocale::NorwegianBokmal)};
    // 27 writes a month's short name right after the name ("Sunstein Mar.
    // 2000"), where "mar." also reads as a weekday.
    for (const unsigned seed : testing::testSeeds({1216u, 27u})) {
        // A fixed seed gives the same bylines on each run with the same lists, so a reported seed
        // and step can be played again. Adding or removing a draw, or an entry in a list, changes
        // what follows for that seed.
        QRandomGenerator random(seed);
        // Answers a random entry. bounded() excludes its upper end, so the index stays inside the
        // list, which must not be empty.
        const auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };
        for (int step = 0; step < 220; ++step) {
            const QString name = pick(leads) + pick(firsts) + u' ' + pick(lasts);
            // Days run from 1 to 28, so each drawn date exists in whichever month it meets,
            // February included.
            const int day = 1 + random.bounded(28);
            // Years run from 1999 to 2025.
            const int year = 1999 + random.bounded(27);
            const int monthNumber = 1 + random.bounded(12);
            const QDate date(year, monthNumber, day);
            // A weekday as pages write it: the day the date falls on.
            const QLocale english(QLocale::English);
            // The weekday has to match the date, because a weekday of another day may be read as
            // part of the name. It is written in English, as the spelled-out months beside it are.
            const QStringList weekdays = {
                "", "", english.dayName(date.dayOfWeek()) + QStringLiteral(", "),
                english.dayName(date.dayOfWeek(), QLocale::ShortFormat) + QStringLiteral(", "),
                english.dayName(date.dayOfWeek()) + u' '};
            // monthNumber starts at 1 and the list at 0.
            const QString month = months.at(monthNumber - 1);
            const QLocale locale = locales.at(random.bounded(int(locales.size())));
            const QString minutes = QString::number(1 + random.bounded(40));
            // The 13 forms are all made on each step and one is used. The order matters: positions
            // 0 to 5 are the numeric or spelled-out full dates, which may get a time after them,
            // and the later ones are month and year, a time stamp, a time ago and the locale
            // forms. A new form belongs on the side of that border where it fits.
            const QString dates[] = {
                pick(weekdays) + month + u' ' + QString::number(day) + QStringLiteral(", ") + QString::number(year),
                pick(weekdays) + QString::number(day) + u' ' + month + u' ' + QString::number(year),
                QStringLiteral("%1-%2-%3").arg(year).arg(monthNumber, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0')),
                QStringLiteral("%1/%2/%3").arg(day, 2, 10, QChar(u'0')).arg(monthNumber, 2, 10, QChar(u'0')).arg(year),
                QStringLiteral("%1.%2.%3").arg(day).arg(monthNumber).arg(year),
                pick(timesBefore) + pick(weekdays) + month + u' ' + QString::number(day) + QStringLiteral(", ")
                    + QString::number(year),
                pick(months) + (random.bounded(2) ? QStringLiteral(" ") : QStringLiteral(", ")) + QString::number(year),
                QDateTime(date, QTime(random.bounded(24), random.bounded(60), random.bounded(60)), QTimeZone::utc())
                    .toString(random.bounded(2) ? Qt::ISODate : Qt::ISODateWithMs),
                (random.bounded(3) ? minutes : random.bounded(2) ? QStringLiteral("an") : QStringLiteral("a")) + u' '
                    + pick(units) + (random.bounded(2) ? QStringLiteral("s") : QString()) + QStringLiteral(" ago"),
                locale.toString(date, QLocale::LongFormat),
                locale.toString(date, QLocale::ShortFormat),
                locale.toString(date, QStringLiteral("d MMMM yyyy")),
                locale.toString(date, QStringLiteral("MMMM yyyy")),
            };
            const QString reading = minutes + (random.bounded(2) ? QStringLiteral(" min read") : QStringLiteral(" minute read"));
            QString written = name;
            // Of six equal chances, one leaves the name alone, one adds a reading time, one adds a
            // date and a reading time, and the remaining three add a date. The bare name is there
            // to show that nothing is cut when there is nothing to cut.
            switch (random.bounded(6)) {
            case 0:
                break;
            case 1:
                written += pick(separators) + reading + (random.bounded(2) ? QStringLiteral(" •") : QString());
                break;
            case 2:
                written += pick(separators) + pick(words) + dates[random.bounded(int(std::size(dates)))]
                           + QStringLiteral(" · ") + reading;
                break;
            default: {
                // A time after the date only after the dates pages write it after.
                const int form = random.bounded(int(std::size(dates)));
                // Form 5 already has a time before the date and can get a second one after it.
                written += pick(separators) + pick(words) + dates[form] + (form < 6 ? pick(times) : QString());
                break;
            }
            }
            // The class sits either on the paragraph with the text or on a box around it, so the
            // byline is found both directly and through an inner element.
            const QString markup = random.bounded(2) ? QStringLiteral("<p class=\"byline\">%1</p>")
                                                     : QStringLiteral("<div class=\"post-author\"><span>%1</span></div>");
            server.route(QStringLiteral("/launch"),
                         LocalHttpServer::Response::html(bylinePage(markup.arg(written.toHtmlEscaped()).toUtf8())));
            const ExtractResult result = extractNow(server.url(QStringLiteral("/launch")));
            ASSERT_TRUE(result.ok()) << "seed " << seed << ", step " << step << ": " << result.error().message.toStdString();
            // The first mismatch ends the test. The message holds the seed, the step and the
            // written byline, which is what is needed to repeat it or to turn it into a fixed row
            // of the test before this one.
            ASSERT_EQ(result.value().byline, name)
                << "seed " << seed << " (QUILLMAR_TEST_SEED), step " << step << ": " << written.toStdString();
        }
    }
}

// The saved address is the one the redirect led to, so saving through an old link and saving
// directly give the same address.
TEST_F(ExtractorTest, FollowsARedirectAndStoresTheFinalAddress)
{
    server.route(QStringLiteral("/old"), LocalHttpServer::Response::redirect(QStringLiteral("/article")));
    const ExtractResult result = extractNow(server.url(QStringLiteral("/old")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().url, server.url(QStringLiteral("/article")).toString());
}

TEST_F(ExtractorTest, APageThatMovesOnByItselfIsReadWhereItSettles)
{
    // Two different hops follow each other: a refresh in the page's head leads to /hop2, and a
    // script there moves on to /article. Each hop is a page that loads in full, so reading at the
    // first finished load would save "Moving on."
    server.route(QStringLiteral("/hop"),
                 LocalHttpServer::Response::html(R"(<html><head><meta http-equiv="refresh" content="0;url=/hop2">
</head><body><p>Moving on.</p></body></html>)"));
    server.route(QStringLiteral("/hop2"), LocalHttpServer::Response::html(
                                              R"(<html><body><script>location.replace("/article")</script></body></html>)"));
    const ExtractResult result = extractNow(server.url(QStringLiteral("/hop")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().url, server.url(QStringLiteral("/article")).toString());
    EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

TEST_F(ExtractorTest, ErrorStatusesOfTheMainDocumentFailWithTheirTexts)
{
    struct Case {
        int status;
        QString text;
    };
    // Only 404 and 403 have texts of their own here; 500 and 410 share one that carries the
    // number.
    const std::vector<Case> cases = {
        {404, QStringLiteral("The page was not found (404)")},
        {403, QStringLiteral("The site blocked Quillmar. Open the page in your web browser and save it from there.")},
        {500, QStringLiteral("The site returned an error (500)")},
        {410, QStringLiteral("The site returned an error (410)")},
    };
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/status-%1").arg(c.status);
        // The body is the readable article even under an error status, so the failure can come
        // from the status alone.
        server.route(path, LocalHttpServer::Response::html(ArticlePage, c.status));
        const ExtractResult result = extractNow(server.url(path));
        ASSERT_FALSE(result.ok()) << c.status;
        EXPECT_EQ(result.error().message, c.text) << c.status;
    }
    // A redirect that ends on a missing page counts as the missing page.
    server.route(QStringLiteral("/moved"), LocalHttpServer::Response::redirect(QStringLiteral("/status-404"), 301));
    // The route for 404 is still there from the loop, so this follows a 301 to it. The status of
    // the final answer has to count, not that of the redirect.
    const ExtractResult moved = extractNow(server.url(QStringLiteral("/moved")));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().message, QStringLiteral("The page was not found (404)"));
}

TEST_F(ExtractorTest, PageScriptsThatFailToEvaluateSayWhy)
{
    struct Case {
        const char* what;
        QString script;
        QString failure; // the start of the text
    };
    // Two kinds of failure are told apart. A script that throws or does not parse is reported with
    // the engine's own message, while one that runs but answers something other than text, a
    // number or nothing, counts as an empty page. The syntax error is matched by its beginning,
    // because the wording after it belongs to the engine.
    const std::vector<Case> cases = {
        {"throws", QStringLiteral("var ready = 1;\nthrow new TypeError('no document to read');"),
         QStringLiteral("Could not read the page: TypeError: no document to read")},
        {"does not parse", QStringLiteral("var ready = 1;\n})({"), QStringLiteral("Could not read the page: SyntaxError: ")},
        {"answers a number", QStringLiteral("42"), QStringLiteral("The page was empty")},
        {"answers nothing", QStringLiteral("var ready = 1;"), QStringLiteral("The page was empty")},
    };
    for (const Case& c : cases) {
        // Takes the place of the extractor's own page scripts while the page itself stays the
        // ordinary article, so the failure comes from the script.
        Extractor::shared().setPageScriptsForTesting(c.script);
        const ExtractResult result = extractNow(server.url(QStringLiteral("/article")));
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_TRUE(result.error().message.startsWith(c.failure)) << c.what << ": " << result.error().message.toStdString();
    }
    // The extractor is shared, so the replacement has to be undone before the test ends, and the
    // read that follows shows that it was.
    Extractor::shared().setPageScriptsForTesting(QString());
    ASSERT_TRUE(extractNow(server.url(QStringLiteral("/article"))).ok()) << "the bundle's scripts again";
}

TEST_F(ExtractorTest, APageThatForbidsEvaluatingTextIsStillRead)
{
    // This policy lets scripts come from the site's own files and forbids inline code and turning
    // text into code with eval. The extractor's scripts have to run without either, or a site with
    // such a policy could not be saved.
    LocalHttpServer::Response strict = LocalHttpServer::Response::html(ArticlePage);
    strict.headers.append(std::pair<QByteArray, QByteArray>(
        "Content-Security-Policy", "default-src 'none'; script-src 'self'"));
    server.route(QStringLiteral("/strict"), strict);
    const ExtractResult result = extractNow(server.url(QStringLiteral("/strict")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

TEST_F(ExtractorTest, OnlyWebAddressesAreLoaded)
{
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "data:text/html,hi",
                                "quillmar-file:Originals/x.jpg", "http://", "relative/path"}) {
        const ExtractResult result = extractNow(QUrl(QString::fromLatin1(address)));
        ASSERT_FALSE(result.ok()) << address;
        EXPECT_EQ(result.error().message, QStringLiteral("Only web addresses can be saved.")) << address;
    }
    // A refused address must not leave the extractor marked as taken, or the next save would wait.
    EXPECT_FALSE(Extractor::shared().busy);
}

TEST_F(ExtractorTest, NonHtmlAnswers)
{
    // Plain text is shown by the browser as a page, so it is read like one, although it has no
    // article markup.
    server.route(QStringLiteral("/notes.txt"),
                 LocalHttpServer::Response::text("Plain words on a plain page, nothing more.", "text/plain"));
    const ExtractResult text = extractNow(server.url(QStringLiteral("/notes.txt")));
    ASSERT_TRUE(text.ok()) << text.error().message.toStdString();
    EXPECT_TRUE(text.value().markdown.contains(QStringLiteral("Plain words on a plain page")));

    // The attachment header makes the browser start a download instead of showing a page. There is
    // nothing to read then, and the save fails with the load's own message.
    LocalHttpServer::Response file = LocalHttpServer::Response::text(QByteArray(2048, 'x'), "application/octet-stream");
    file.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=\"data.bin\""));
    server.route(QStringLiteral("/data.bin"), file);
    const ExtractResult download = extractNow(server.url(QStringLiteral("/data.bin")));
    ASSERT_FALSE(download.ok());
    EXPECT_EQ(download.error().message, QStringLiteral("Frame load interrupted"));
}

TEST_F(ExtractorTest, APageThatNeverFinishesLoadingIsReadAsItStands)
{
    // The frame is put after the article, so the text has arrived while the page as a whole still
    // counts as loading.
    QByteArray page = ArticlePage;
    page.replace("</article>", "</article><iframe src=\"/endless\"></iframe>");
    server.route(QStringLiteral("/slow-article"), LocalHttpServer::Response::html(page));
    LocalHttpServer::Response endless = LocalHttpServer::Response::html(QByteArray(8192, ' '));
    // The response starts and is left open, so the frame's load does not end and the outer page's
    // load does not finish either.
    endless.neverFinish = true;
    server.route(QStringLiteral("/endless"), endless);
    // The load's watchdog is what ends it: short; the reading that follows
    // keeps its time.
    watchdogs(testing::testDeadlineMs(4000), Extractor::Timings().unansweredScriptMs);

    const ExtractResult result = extractNow(server.url(QStringLiteral("/slow-article")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

// The counterpart of the endless page: there the watchdog found an article to read, here it finds
// nothing of the site and must report the delay.
TEST_F(ExtractorTest, AServerThatNeverAnswersTakesTooLong)
{
    const QString tooLong = QStringLiteral(
        "The site took too long to answer. Try again, or open the page in your web browser and save it from there.");
    LocalHttpServer::Response silent;
    // The request is taken and gets no answer, not even a header, which differs from neverFinish,
    // where a body begins to arrive.
    silent.neverAnswer = true;
    server.route(QStringLiteral("/silent"), silent);
    watchdogs(testing::testDeadlineMs(4000), Extractor::Timings().unansweredScriptMs);

    const ExtractResult direct = extractNow(server.url(QStringLiteral("/silent")));
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().message, tooLong) << "nothing of the site arrived to be read";

    // Asked on one host, shown on another: nothing of the asked site to read.
    QUrl asked = server.url(QStringLiteral("/to-silent"));
    asked.setHost(QStringLiteral("localhost"));
    server.route(QStringLiteral("/to-silent"),
                 LocalHttpServer::Response::redirect(server.url(QStringLiteral("/silent")).toString()));
    const ExtractResult elsewhere = extractNow(asked);
    ASSERT_FALSE(elsewhere.ok());
    EXPECT_EQ(elsewhere.error().message, tooLong);
}

TEST_F(ExtractorTest, APageWhoseScriptNeverStopsIsDroppedAndTheNextSaveWorks)
{
    // The script stands after the article, so the text is in the page, but the endless loop keeps
    // the page's thread busy and a script sent to read it gets no answer.
    QByteArray looping = ArticlePage;
    looping.replace("</article>", "</article><script>for (;;) {}</script>");
    server.route(QStringLiteral("/looping"), LocalHttpServer::Response::html(looping));
    // Both limits are shortened because both can be met: one for the load that does not finish,
    // the other for the reading script that is not answered.
    watchdogs(testing::testDeadlineMs(4000), testing::testDeadlineMs(2000));

    // QPointer turns null when the page is destroyed, which lets the test see the page go without
    // owning it.
    const QPointer<QWebEnginePage> before = Extractor::shared().pageForTesting();
    const ExtractResult result = extractNow(server.url(QStringLiteral("/looping")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              QStringLiteral("The site took too long to answer. Try again, or open the page in your web browser and save it from there."));
    // The page may be destroyed after the answer is given, so the event loop has to keep running
    // until the pointer clears.
    EXPECT_TRUE(testing::spinUntil([&] { return before.isNull(); }, testing::testDeadlineMs(5000)))
        << "the stuck page is thrown away";
    // The next save gets the ordinary limits back, so that it is judged on the replaced page and
    // not on a shortened time.
    Extractor::shared().setTimingsForTesting(quick());

    // Shows that a new page took the place of the stuck one and that the extractor was released.
    const ExtractResult next = extractNow(server.url(QStringLiteral("/article")));
    ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
    EXPECT_TRUE(next.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

TEST_F(ExtractorTest, CallersTakeTurns)
{
    LocalHttpServer::Response slow = LocalHttpServer::Response::html(ArticlePage);
    // With a delay on the first page and none on the second, the second would be likely to finish
    // first if both ran at once. That makes the order of the results a check on the waiting.
    slow.delayMs = 300;
    server.route(QStringLiteral("/slow"), slow);
    auto first = extractInTurn(PageSource::shared(), server.url(QStringLiteral("/slow")));
    // The task has begun before it is waited for: the first call takes the extractor at once, and
    // the second finds it busy.
    EXPECT_TRUE(Extractor::shared().busy);
    auto second = extractInTurn(PageSource::shared(), server.url(QStringLiteral("/article")));
    int finished = 0;
    std::vector<QString> urls;
    // Called once for each task as it ends, so the addresses are collected in the order of
    // finishing. Both tasks and this function stay in scope until the wait below is over.
    auto collect = [&](const ExtractResult& result) {
        ++finished;
        if (result.ok())
            urls.push_back(result.value().url.value_or(QString()));
    };
    first.then(collect);
    second.then(collect);
    ASSERT_TRUE(testing::spinUntil([&] { return finished == 2; }, testing::testDeadlineMs(20000)));
    // A failed read adds no address, so this also checks that both succeeded.
    EXPECT_EQ(urls, (std::vector<QString>{server.url(QStringLiteral("/slow")).toString(),
                                          server.url(QStringLiteral("/article")).toString()}));
    EXPECT_FALSE(Extractor::shared().busy);
}

// The platform's sign-in link on a publication's own domain. The platform
// itself cannot be reached from the test, so each detour's load fails, which
// also ends the detour.
QByteArray publicationPage(const char* signInLink)
{
    // Puts the sign-in link first in the navigation. With a null link the article page is returned
    // as it is, which plays a page that no longer offers the sign-in.
    QByteArray page = ArticlePage;
    if (signInLink)
        page.replace("<nav>", QByteArray("<nav><a href=\"") + signInLink + "\">Sign in</a>");
    return page;
}

TEST_F(ExtractorTest, SignInDetourIsTakenOncePerHostWhenTheUserHasSignedIn)
{
    // The detour needs a sign-in on some site, not on this one. An unrelated host is enough, and
    // it leaves the server's own host unmarked for the check further down.
    markSignedIn({QStringLiteral("elsewhere.example")});
    server.route(QStringLiteral("/post"),
                 LocalHttpServer::Response::html(publicationPage("https://substack.com/sign-in?for_pub=harbour")));

    ASSERT_TRUE(extractNow(server.url(QStringLiteral("/post"))).ok());
    EXPECT_EQ(server.hits(QStringLiteral("/post")), 2) << "loaded, then loaded again after the detour";
    // The host is also written to the defaults, without its port, as one that belongs to the
    // platform.
    EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("substackHosts")), QStringList{QStringLiteral("127.0.0.1")});
    // Loading the page again is not proof of a sign-in: the link is still there, so the host must
    // not be marked.
    EXPECT_FALSE(isSignedIn(server.url(QStringLiteral("/post")))) << "the page still offers the sign-in";

    // Two loads from the first save and one from this one make three; a second detour would have
    // made four.
    ASSERT_TRUE(extractNow(server.url(QStringLiteral("/post"))).ok());
    EXPECT_EQ(server.hits(QStringLiteral("/post")), 3) << "no second detour for the same host";
}

TEST_F(ExtractorTest, PageThatStopsOfferingTheSignInAfterTheDetourIsMarkedSignedIn)
{
    markSignedIn({QStringLiteral("elsewhere.example")});
    // Counts the requests so that the handler can answer differently after the detour: load 1 has
    // the sign-in link, later loads do not. The handler keeps a reference to it, so it has to live
    // as long as the route is used.
    int loads = 0;
    server.route(QStringLiteral("/post2"), [&](const LocalHttpServer::Request&) {
        ++loads;
        return LocalHttpServer::Response::html(
            publicationPage(loads == 1 ? "https://writer.substack.com/sign-in?for_pub=harbour" : nullptr));
    });
    ASSERT_TRUE(extractNow(server.url(QStringLiteral("/post2"))).ok());
    EXPECT_EQ(loads, 2);
    // The vanished link is what marks the host as signed in, compared with the test before, where
    // it stayed.
    EXPECT_TRUE(isSignedIn(server.url(QStringLiteral("/post2"))));
}

TEST_F(ExtractorTest, AnErrorStatusAfterTheDetourIsReadLikeAnyPage)
{
    markSignedIn({QStringLiteral("elsewhere.example")});
    int loads = 0;
    // The first load answers 200 with the link, which starts the detour; the reload answers 500
    // with the same article in its body.
    server.route(QStringLiteral("/post"), [&](const LocalHttpServer::Request&) {
        ++loads;
        return LocalHttpServer::Response::html(publicationPage("https://substack.com/sign-in?for_pub=harbour"),
                                               loads == 1 ? 200 : 500);
    });
    const ExtractResult result = extractNow(server.url(QStringLiteral("/post")));
    // The same status on a first load fails the save. After the detour the page has already been
    // reached once, and what the reload shows is read as it stands.
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

// Sends the page's requests for the newsletter platform to the local server
// instead, for as long as it lives.
class PlatformOnTheLocalServer final : public QWebEngineUrlRequestInterceptor {
public:
    // The address is worked out once, here. The profile is shared and does not own the
    // interceptor, so the destructor has to take it off again, or the profile would be left with a
    // pointer to a destroyed object.
    PlatformOnTheLocalServer(const LocalHttpServer& server, QString path) : m_target(server.url(path))
    {
        webProfile().setUrlRequestInterceptor(this);
    }
    ~PlatformOnTheLocalServer() override { webProfile().setUrlRequestInterceptor(nullptr); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Covers the platform's domain and the hosts under it. Requests to the local server do not
        // match, so the redirected request is not redirected again.
        if (hostIsWithin(info.requestUrl().host(), QString::fromUtf16(NewsletterDomain)))
            info.redirect(m_target);
    }

private:
    QUrl m_target;
};

TEST_F(ExtractorTest, ASignInLinkThatAnswersAsADownloadEndsTheDetourAtOnce)
{
    // As in the tests above, a sign-in elsewhere opens the way to the detour.
    markSignedIn({QStringLiteral("elsewhere.example")});
    server.route(QStringLiteral("/post"),
                 LocalHttpServer::Response::html(publicationPage("https://substack.com/sign-in?for_pub=harbour")));
    // An attachment shows no page, so the detour's load ends as a download instead of a finished
    // page.
    LocalHttpServer::Response file = LocalHttpServer::Response::text(QByteArray(2048, 'x'), "application/octet-stream");
    file.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=\"sign-in\""));
    server.route(QStringLiteral("/platform-sign-in"), file);
    // Stays in force until the end of the test and goes before the fixture's server does. The
    // route it points to is already registered.
    PlatformOnTheLocalServer platform(server, QStringLiteral("/platform-sign-in"));

    const ExtractResult result = extractNow(server.url(QStringLiteral("/post")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    // Shows that the detour went to the platform's address and that the interceptor caught it;
    // without this, a detour that was skipped or failed in another way could not be told from a
    // download.
    EXPECT_EQ(server.hits(QStringLiteral("/platform-sign-in")), 1);
    // Waiting for the watchdog would read the first load as it stands.
    EXPECT_EQ(server.hits(QStringLiteral("/post")), 2) << "the page is loaded again right after the download";
    EXPECT_TRUE(result.value().markdown.contains(QStringLiteral("The harbour lay still")));
}

TEST_F(ExtractorTest, NoDetourWithoutSignInOrForAnAccountChange)
{
    struct Case {
        const char* what;
        const char* link;
        bool signedIn;
        QStringList substackHosts;
    };
    // Each row takes away one condition of the detour. The first has a proper link but no sign-in
    // on any site. The others have the sign-in but not the link: one asks for a change of account,
    // one is on a domain that merely ends in the same letters, and one names no publication. The
    // first row still records the host, because recording depends on the link and not on the
    // sign-in.
    const std::vector<Case> cases = {
        {"no sign-in anywhere", "https://substack.com/sign-in?for_pub=harbour", false, {QStringLiteral("127.0.0.1")}},
        {"only an account change", "https://substack.com/sign-in?for_pub=harbour&change_user=1", true, {}},
        {"a look-alike platform", "https://evilsubstack.com/sign-in?for_pub=harbour", true, {}},
        {"no publication named", "https://substack.com/sign-in", true, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because the host is the same in all of them and a record left by
        // one row would change the next.
        Defaults::shared().resetForTesting();
        Extractor::shared().forgetBridgedForTesting();
        if (c.signedIn)
            markSignedIn({QStringLiteral("elsewhere.example")});
        // The row's position in the list makes the path, from /case-0 to /case-3, so each row has
        // a hit count of its own.
        const QString path = QStringLiteral("/case-%1").arg(&c - cases.data());
        server.route(path, LocalHttpServer::Response::html(publicationPage(c.link)));
        ASSERT_TRUE(extractNow(server.url(path)).ok()) << c.what;
        // One hit means that the page was not loaded again, and so that no detour was taken.
        EXPECT_EQ(server.hits(path), 1) << c.what;
        EXPECT_EQ(Defaults::shared().stringList(QStringLiteral("substackHosts")), c.substackHosts) << c.what;
    }
}

TEST_F(ExtractorTest, TheCookieCheckSeesSessionCookiesOfTheProfile)
{
    Extractor::shared(); // the mirror starts with the extractor
    // No expiry date is set, which makes it a session cookie: the engine keeps it in memory and
    // does not store it with the lasting ones. The check therefore has to see more than the cookie
    // file.
    QNetworkCookie session("substack.lli", "token");
    session.setDomain(QStringLiteral(".substack.com"));
    session.setPath(QStringLiteral("/"));
    // The cookie store works asynchronously, so the cookie shows up in the mirror only after the
    // event loop has run.
    webProfile().cookieStore()->setCookie(session, QUrl(QStringLiteral("https://substack.com/")));
    ASSERT_TRUE(testing::spinUntil([] { return hasNewsletterSessionCookie(ProfileCookies::shared().all()); }, testing::testDeadlineMs(5000)));
    // Turns the cookie into a noted sign-in, which then covers a publication under the platform's
    // domain and not just the platform's own host.
    noteNewsletterSession(ProfileCookies::shared().all());
    EXPECT_TRUE(isSignedIn(QUrl(QStringLiteral("https://writer.substack.com/p/x"))));

    // Checks that the mirror follows deletions, and also takes the cookie out of the shared
    // profile again.
    webProfile().cookieStore()->deleteCookie(session, QUrl(QStringLiteral("https://substack.com/")));
    ASSERT_TRUE(testing::spinUntil([] { return !hasNewsletterSessionCookie(ProfileCookies::shared().all()); }, testing::testDeadlineMs(5000)));
}

TEST_F(ExtractorTest, ReadsAPageShownElsewhere)
{
    // A page made by the test, apart from the extractor's own, playing one that a browser window
    // already shows.
    QWebEnginePage shown;
    bool loaded = false;
    // Takes over the load's success, so a failed load leaves the flag false and the wait below
    // runs out and fails the test.
    QObject::connect(&shown, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    shown.load(server.url(QStringLiteral("/article")));
    ASSERT_TRUE(testing::spinUntil([&] { return loaded; }, testing::testDeadlineMs(10000)));
    // The coroutine reaches `shown` through the lambda's captures, so the lambda has to outlive
    // it. Keeping it in a variable does that, whereas calling a temporary lambda would leave the
    // captures dangling at the first suspension.
    auto task = [&]() -> QCoro::Task<std::optional<ExtractResult>> {
        auto reading = Extractor::extractShownPage(&shown);
        std::optional<ExtractResult> result = co_await reading;
        co_return result;
    };
    const std::optional<ExtractResult> result = QCoro::waitFor(task());
    // The answer has two layers: the optional may hold no result at all, and a result may be a
    // failure. Both are checked before the value is read.
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value().title, QStringLiteral("The Quiet Harbour | Coast Weekly"));
}

} // namespace
} // namespace quillmar
