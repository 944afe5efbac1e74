/*
 * Checks that HTML entities inside a page's JSON-LD data come out decoded in the title, the byline
 * and the site name. A local server hands the page to the shared extractor, which loads it as it
 * would a site's page, and the test compares the finished record with the decoded text.
 */
#include "saving/extractor.h"
#include "saving/tests/support/extraction_driver.h"
#include "platform/testing/local_http_server.h"

#include "platform/defaults.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;
using testing::extractNow;

// Sites write HTML entities into their JSON-LD data, which is no HTML and
// is never decoded by the browser.
const QByteArray EntityPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>We needed to win this game</title>
<script type="application/ld+json">{"@context": "https://schema.org", "@type": "NewsArticle",
"headline": "We needed to win this&nbsp;game &mdash; &ldquo;and we did&rdquo; &amp; more",
"author": {"@type": "Person", "name": "Jos&eacute; Ru&#237;z"},
"publisher": {"@type": "Organization", "name": "Caf&eacute; &amp; Sport &lt;Daily&gt;"}}</script>
</head><body><article>
<h1>We needed to win this game</h1>
<p>The team came out of the tunnel knowing that only a win would do, and for the first hour nothing went
their way: the ball bounced off the post twice and the crowd grew quiet in the cold evening air.</p>
<p>Then the substitute found space on the left, crossed low into the box, and the captain swept it in,
and the whole ground rose as one while the rain came down harder over the floodlights.</p>
<p>Afterwards the manager said it was the hardest match of the season, and that the players had earned
every point of it with their patience, their nerve and their refusal to give the game away.</p>
</article></body></html>)";

class ExtractorEntitiesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Short settles, for speed; the watchdogs keep the product's times,
        // so the page is read once it has loaded, however busy the machine.
        Extractor::Timings timings;
        timings.settleMs = 150;
        timings.bridgeSettleMs = 200;
        Extractor::shared().setTimingsForTesting(timings);
    }

    void SetUp() override
    {
        // The stored defaults and the shared extractor outlive a single test, so both are reset
        // before the page is offered.
        Defaults::shared().resetForTesting();
        Extractor::shared().forgetBridgedForTesting();
        server.route(QStringLiteral("/match"), LocalHttpServer::Response::html(EntityPage));
    }

    LocalHttpServer server;
};

TEST_F(ExtractorEntitiesTest, TitleBylineAndSiteNameHaveEveryEntityDecoded)
{
    const ExtractResult result = extractNow(server.url(QStringLiteral("/match")));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const Extracted& page = result.value();
    // The expected title is the JSON-LD headline, not the shorter text of the title element, and
    // the non-breaking space must stay one (U+00A0) instead of turning into a plain space.
    EXPECT_EQ(page.title, QString::fromUtf8("We needed to win this\u00a0game \u2014 \u201cand we did\u201d & more"));
    // The name mixes a named entity with a decimal one: 237 is U+00ED, the accented i.
    EXPECT_EQ(page.byline, QString::fromUtf8("Jos\u00e9 Ru\u00edz"));
    // The decoded angle brackets belong to the name: they must neither stay entities nor vanish as
    // if they were a tag.
    EXPECT_EQ(page.siteName, QString::fromUtf8("Caf\u00e9 & Sport <Daily>"));
    EXPECT_TRUE(page.markdown.contains(QStringLiteral("the captain swept it in"))) << page.markdown.toStdString();
}

} // namespace
} // namespace quillmar
