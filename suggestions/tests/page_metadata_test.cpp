/*
 * Checks what is read from a web page and its address: meta tags, title and date, text clean-up,
 * and the rules that judge junk, article addresses, old dates and host lists. The meta tag search
 * is held against a slower reference built on regular expressions, first on picked pages and then
 * on random ones, because its answer on broken markup is defined by what those expressions match.
 * The other tests compare literal input with literal answers and need no network.
 */
#include "suggestions/page_metadata.h"

#include "platform/icu_regex.h"
#include "platform/testing/ci.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>

namespace quillmar {
namespace {

// The meta tag as a backtracking search finds it: what the scan must equal.
QString metaContentByExpressions(const QStringList& keys, const QString& html)
{
    // Case-sensitive, unlike the tag expressions below: a tag with only CONTENT= is matched as a
    // tag but yields no value.
    const IcuRegex value(QStringLiteral(R"(content=["']([^"']+)["'])"));
    // The order of the keys decides, not the order in the page: the whole page is searched for the
    // first key before the second is tried.
    for (const QString& key : keys) {
        // The key goes in unescaped, so the dot in "sailthru.date" is a wildcard; the random test
        // has pieces such as 'sailthru>date' to hold the scan to that.
        const QString forms[] = {
            QStringLiteral(R"(<meta[^>]+(?:property|name)=["'])") + key +
                QStringLiteral(R"(["'][^>]*content=["']([^"']+)["'])"),
            QStringLiteral(R"(<meta[^>]+content=["']([^"']+)["'][^>]*(?:property|name)=["'])") + key +
                QStringLiteral(R"(["'])"),
        };
        for (const QString& form : forms) {
            IcuRegex tag(form, IcuRegex::Case::Insensitive);
            // ICU reads zero as no limit. With a limit, a slow search could stop early and pass a
            // match off as a miss.
            tag.setTimeLimit(0);
            auto found = tag.findAll(html);
            if (!found.ok() || found.value().empty())
                continue;
            // Searches the matched tag again from its start, so the first lower-case content= with
            // a value wins. In content="a" content="b" the greedy tag expression runs on to "b",
            // yet the answer is "a".
            auto inner = value.findAll(found.value().front().group(0));
            if (inner.ok() && !inner.value().empty())
                return decodeHTMLEntities(inner.value().front().group(1));
        }
    }
    return {};
}

TEST(MetaContentTest, FindsWhatTheExpressionsFindOnFixtures)
{
    const QStringList keys{QStringLiteral("og:title"), QStringLiteral("twitter:title")};
    const QString pages[] = {
        QStringLiteral("<head><meta property=\"og:title\" content=\"First\"><title>T</title>"),
        QStringLiteral("<META NAME='twitter:title' CONTENT='caps' content='lower'>"),
        QStringLiteral("<meta content=\"Before\" property=\"og:title\">"),
        QStringLiteral("<meta property=\"og:title\" CONTENT=\"only capitals\">"),
        QStringLiteral("<meta property=\"og:title\" content=\"runs > past\" more'>"),
        QStringLiteral("<meta property=\"og:title\" content=\"a\" content=\"b\">"),
        QStringLiteral("<meta x><meta property='og:title' content='&amp;lt;b&#39;s'>"),
        QStringLiteral("<meta property='twitter:title' content='second key'><meta property='og:title' content='x"),
        QStringLiteral("<meta name=\"og:title\" content=\"\"><meta name=\"og:title\" content=\"filled\">"),
    };
    for (const QString& page : pages)
        EXPECT_EQ(metaContent(keys, page), metaContentByExpressions(keys, page)) << page.toStdString();
    // Literal answers as well, so that the scan and the reference cannot both be wrong in the same
    // way unnoticed.
    EXPECT_EQ(metaContent(keys, pages[0]), QStringLiteral("First"));
    EXPECT_EQ(metaContent(keys, pages[2]), QStringLiteral("Before"));
    EXPECT_EQ(metaContent(keys, pages[3]), QString());
    EXPECT_EQ(metaContent(keys, pages[6]), QStringLiteral("<b\u2019s"));
}

TEST(MetaContentTest, FindsWhatTheExpressionsFindInRandomSoup)
{
    // Whole attributes are mixed with loose quotes, brackets and half attributes, so pieces can
    // join into tags with mismatched quotes or a value that runs past a bracket.
    const QStringList pieces{
        QStringLiteral("<meta "),           QStringLiteral("<META x "),         QStringLiteral(" "),
        QStringLiteral(">"),                QStringLiteral("'"),                QStringLiteral("\""),
        QStringLiteral("property='og:title' "), QStringLiteral("name=\"OG:TITLE\""), QStringLiteral("property=\"og:title'"),
        QStringLiteral("content='v' "),     QStringLiteral("content=\"w"),      QStringLiteral("CONTENT='caps'"),
        QStringLiteral("content=''"),       QStringLiteral("name='sailthru.date'"), QStringLiteral("name='sailthru>date'"),
        QStringLiteral("name='sailthru\ndate'"), QStringLiteral("property="),   QStringLiteral("content="),
        QStringLiteral("x"),                QStringLiteral("\n"),               QStringLiteral("og:title"),
    };
    const QStringList keySets[] = {{QStringLiteral("og:title")}, {QStringLiteral("sailthru.date")}};
    for (const unsigned seed : quillmar::testing::testSeeds({20261214u})) {
        // Names the seed in a failure, so that the same soup can be built again.
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
        std::uniform_int_distribution<int> length(4, 40);
        int found = 0;
        for (int round = 0; round < 4000; ++round) {
            QString soup;
            const int count = length(random);
            for (int i = 0; i < count; ++i)
                soup += pieces[piece(random)];
            for (const QStringList& keys : keySets) {
                const QString expected = metaContentByExpressions(keys, soup);
                found += expected.isEmpty() ? 0 : 1;
                ASSERT_EQ(metaContent(keys, soup), expected) << soup.toStdString();
            }
        }
        EXPECT_GT(found, 100); // the soup reaches matches, not only misses
    }
}

TEST(MetaContentTest, CraftedHeadWithoutClosingBracketsGivesTheTagAfterIt)
{
    QString page;
    // The piece is 27 characters, so this makes 14,815 tag openings and no closing bracket. A
    // search that ran on to the end from each opening would take time in the square of the length;
    // the reference is not run here.
    while (page.size() < 400000)
        page += QStringLiteral("<meta property='og:title' x");
    EXPECT_EQ(metaContent({QStringLiteral("og:title"), QStringLiteral("og:description")}, page), QString());
    // A content attribute at the very end completes the match of the last
    // tag in the run, whose value runs to the end.
    page += QStringLiteral(" content='Found'>");
    EXPECT_EQ(metaContent({QStringLiteral("og:title")}, page), QStringLiteral("Found"));
}

TEST(PageMetadataTest, ReadsTheHead)
{
    const QByteArray page = "<html><head><title>Element title</title>"
                            "<meta property=\"og:title\" content=\"  Meta title \">"
                            "<meta name=\"description\" content=\"What it says &amp; more\">"
                            "<meta property=\"og:site_name\" content=\"The Paper\">"
                            "<meta property=\"article:published_time\" content=\"2025-03-04T10:00:00Z\">";
    const std::optional<PageMetadata> metadata = parsePageMetadata(page);
    ASSERT_TRUE(metadata);
    // The og:title wins over the title element, and its outer blanks are trimmed.
    EXPECT_EQ(metadata->title, QStringLiteral("Meta title"));
    EXPECT_EQ(metadata->description, QStringLiteral("What it says & more"));
    EXPECT_EQ(metadata->siteName, QStringLiteral("The Paper"));
    EXPECT_EQ(metadata->published, QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC));
}

TEST(PageMetadataTest, TitleAndDateFallbacks)
{
    struct Case {
        const char* page;
        // No value means the page is expected to give no metadata at all; an empty string means a
        // title element that held only blanks, which still counts.
        std::optional<QString> title;
        std::optional<QDateTime> published;
    };
    const QDateTime march4(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    const Case cases[] = {
        {"<p>no title at all</p>", std::nullopt, std::nullopt},
        {"<title>  \n </title>", QString(), std::nullopt},
        {"<TITLE lang=en>Tom &amp; Jerry</TITLE>", QStringLiteral("Tom & Jerry"), std::nullopt},
        {"<title>T</title><script>{\"datePublished\": \"2025-03-04T10:00:00Z\"}</script>", QStringLiteral("T"),
         march4},
        {"<title>T</title><script>{\"datePublished\": \"March 4\"}</script>", QStringLiteral("T"), std::nullopt},
        {"<title>T</title><time class=x datetime='2025-03-04T10:00:00Z'>", QStringLiteral("T"), march4},
        {"<title>T</title><meta property='og:updated_time' content='2025-03-04T10:00:00Z'>", QStringLiteral("T"),
         march4},
        {"<title>T</title><meta name='date' content='not a date'>", QStringLiteral("T"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PageMetadata> metadata = parsePageMetadata(QByteArray(c.page));
        ASSERT_EQ(metadata.has_value(), c.title.has_value()) << c.page;
        if (!metadata)
            continue;
        EXPECT_EQ(metadata->title, *c.title) << c.page;
        EXPECT_EQ(metadata->published, c.published) << c.page;
    }
}

TEST(PageMetadataTest, CutInsideACharacterKeepsTheTextUtf8)
{
    QByteArray page = "<title>Caf\xc3\xa9 au lait</title>";
    // Pads to 399,999 bytes, so a cut after 400,000 falls between the two bytes of the é that
    // follows. If the half character made the whole text count as something other than UTF-8, the
    // é in the title would be lost as well.
    page += QByteArray(400000 - page.size() - 1, ' ');
    page += "\xc3\xa9 and more";
    ASSERT_GT(page.size(), 400000);
    const std::optional<PageMetadata> metadata = parsePageMetadata(page);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->title, QStringLiteral("Caf\u00e9 au lait"));
}

TEST(PageTextTest, DecodesEntitiesInOrder)
{
    // &amp; is decoded first: &amp;lt; becomes &lt; and then <. All three spellings of the
    // apostrophe give a curly one, and &copy; stays as written.
    EXPECT_EQ(decodeHTMLEntities(QStringLiteral("&amp;lt;b&gt; it&#39;s &apos;x&#x27; &#8220;q&#8221;&nbsp;&#8211;&#8212;&copy;")),
              QStringLiteral("<b> it\u2019s \u2019x\u2019 \u201Cq\u201D \u2013\u2014&copy;"));
}

TEST(PageTextTest, JunkTitlesSitesAndSummaries)
{
    struct Case {
        const char* title;
        const char* summary;
        const char* site;
        bool junk;
    };
    // Pairs show how narrow the rules are: "Episode 12" alone is junk but not with a subject after
    // it, and "introducing" does not count inside "reintroducing". The summary or the site can
    // also decide.
    const Case cases[] = {
        {"Q3 2024 Results Conference Call Transcript", "", "", true},
        {"Episode 12", "", "", true},
        {"Episode 12: what the river knew", "", "", false},
        {"The podcast about rivers, lakes and everything that flows in b", "", "", false},
        {"A story", "", "Acme Newsroom", true},
        {"Introducing the new thing", "", "", true},
        {"Why the reintroducing of wolves worked", "", "", false},
        {"The app is now live", "", "", true},
        {"A tool", "Start your free trial today", "", true},
        {"A long essay on trade", "It began in 1840.", "The Paper", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeJunk(QString::fromUtf8(c.title), QString::fromUtf8(c.summary), QString::fromUtf8(c.site)),
                  c.junk)
            << c.title;
}

TEST(PageTextTest, ArticleShapedAddresses)
{
    struct Case {
        const char* path;
        bool article;
    };
    // Hyphens alone do not settle it: /some-long-story passes while /a-b-c-d does not. /blog/tags/
    // is refused where /tagged/ is not, and a file ending in capitals is still refused.
    const Case cases[] = {
        {"/2024/05/story", true},       {"/about-us/team-page", false},   {"/some-long-story", true},
        {"/longstorytitle", false},     {"/c/123/456/789", false},        {"/a-b-c-d", false},
        {"/some-story.PDF", false},     {"/shopping-list-ideas", false},  {"/notes/\u0663\u0664longword", true},
        {"/tagged/first-post", true},   {"/blog/tags/first-post", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeArticleURL(QUrl(QStringLiteral("https://example.org") + QString::fromUtf8(c.path))),
                  c.article)
            << c.path;
}

TEST(PageTextTest, SnippetsLoseMarkdown)
{
    // Link and image texts stay while their targets and bare addresses go, and the line breaks
    // shrink to one blank.
    EXPECT_EQ(snippetText(QStringLiteral("  ## A [linked *text*](https://x.org/a) and ![pic](p.png)\n\n> see https://y.org/z now\t")),
              QStringLiteral("A linked text and pic see now"));
}

TEST(PageTextTest, StaleDatesInPaths)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::systemTimeZone());
    struct Case {
        const char* path;
        bool old;
    };
    // Seen from mid-December, August is kept and July is too old. Month 13 and the five-digit
    // 20190 are no dates, so those paths are not judged old.
    const Case cases[] = {
        {"/2019/7/", true}, {"/2019/13/", false}, {"/20190/7/x", false}, {"/2026/10/story", false},
        {"/2026/07/story", true}, {"/2026/08/story", false}, {"/x/2026/7", true}, {"/story", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlDateTooOld(QUrl(QStringLiteral("https://example.org") + QString::fromUtf8(c.path)), now), c.old)
            << c.path;
}

TEST(PageTextTest, HostsMatchEntriesAndTheirSubdomains)
{
    const QStringList list{QStringLiteral("example.org"), QStringLiteral("news.test")};
    EXPECT_TRUE(hostMatchesList(QStringLiteral("example.org"), list));
    EXPECT_TRUE(hostMatchesList(QStringLiteral("a.b.example.org"), list));
    // Ends with the entry as text, but not after a dot.
    EXPECT_FALSE(hostMatchesList(QStringLiteral("badexample.org"), list));
    EXPECT_FALSE(hostMatchesList(QStringLiteral("example.org.evil"), list));
}

} // namespace
} // namespace quillmar
