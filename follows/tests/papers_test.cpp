/*
 * Holds the newspaper catalogue to its exact content and checks the lookups built on it: from a
 * feed address to its section, from a host to its papers, and from an article address to a paper
 * and section. Several tests address papers by their position in allPapers(), so the order of the
 * catalogue is part of what is fixed here. The hard cases are two papers on one host, told apart
 * by a path prefix, and one paper on two hosts.
 */
#include "follows/papers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

// Reduces a lookup to the paper's name, so that a table row can state either a name or no paper at
// all.
std::optional<QString> paperName(const char* address)
{
    const std::optional<Paper> paper = paperForURL(url(address));
    return paper ? std::optional<QString>(paper->name) : std::nullopt;
}

} // namespace

TEST(Papers, TheCatalogueHoldsTwentyPapersAndTheirSections)
{
    const QList<Paper>& papers = allPapers();
    // Fatal on purpose of the loop below, which indexes twenty papers and would read past the end
    // of a shorter list.
    ASSERT_EQ(papers.size(), 20);
    // A null prefix means the paper owns its whole host; otherwise it owns the paths that begin
    // with the prefix.
    struct Row { const char* name; bool paid; const char* prefix; int sections; };
    // Row i is compared with paper i, so inserting or moving a paper shifts every later row, and
    // with it the positions 3, 4, 15, 16 and 17 used further down.
    const Row rows[] = {
        {"The Economist", true, nullptr, 19}, {"Financial Times", true, nullptr, 10},
        {"The Guardian", false, nullptr, 14}, {"The New York Times", true, nullptr, 7},
        {"The Athletic", true, "/athletic/", 12}, {"BBC News", false, nullptr, 9},
        {"Bloomberg", true, nullptr, 4}, {"The Wall Street Journal", true, nullptr, 4},
        {"The Atlantic", true, nullptr, 8}, {"The New Yorker", true, nullptr, 4},
        {"Foreign Affairs", true, nullptr, 8}, {"Foreign Policy", true, nullptr, 4},
        {"Wired", true, nullptr, 7}, {"MIT Technology Review", true, nullptr, 3},
        {"The Verge", false, nullptr, 7}, {"Politico", false, nullptr, 7},
        {"Politico Europe", false, nullptr, 8}, {"Le Monde in English", true, "/en/", 8},
        {"South China Morning Post", false, nullptr, 7}, {"Aeon", false, nullptr, 1},
    };
    int total = 0;
    QSet<QString> hosts;
    for (int i = 0; i < 20; ++i) {
        const Paper& paper = papers[i];
        const Row& row = rows[i];
        EXPECT_EQ(paper.name, QString::fromUtf8(row.name)) << i;
        EXPECT_EQ(paper.paid, row.paid) << row.name;
        // An absent prefix and an empty one are different values here: a paper without a prefix
        // must hold none.
        EXPECT_EQ(paper.prefix, row.prefix ? std::optional<QString>(QString::fromUtf8(row.prefix)) : std::nullopt) << row.name;
        EXPECT_EQ(paper.sections.size(), row.sections) << row.name;
        EXPECT_EQ(paper.host, paper.host.toLower()) << row.name;
        EXPECT_FALSE(paper.host.startsWith(u"www.")) << row.name;
        total += int(paper.sections.size());
        for (const PaperSection& section : paper.sections) {
            EXPECT_EQ(section.feed.scheme(), u"https") << section.name.toStdString();
            EXPECT_TRUE(section.feed.isValid()) << section.name.toStdString();
            EXPECT_EQ(section.slug, section.slug.toLower()) << section.name.toStdString();
            // Exactly one section in the catalogue may be marked whole; any other with the flag
            // set fails here.
            EXPECT_EQ(section.whole, paper.name == u"The Economist" && section.name == u"Weekly Edition");
        }
        // The Athletic comes right after The New York Times and repeats its host, so it is the one
        // paper let off. Any other repeated host would make an address ambiguous without a prefix
        // to settle it.
        if (paper.name != u"The Athletic") {
            EXPECT_FALSE(hosts.contains(paper.host)) << row.name;
        }
        hosts.insert(paper.host);
    }
    // The sum of the section counts in the rows, starting 19 + 10 + 14 + 7 = 50. A section moved
    // from one paper to another leaves it unchanged, but the row checks catch that.
    EXPECT_EQ(total, 151);
    EXPECT_EQ(papers[0].sections.first().name, u"Weekly Edition");
    EXPECT_EQ(papers[4].host, papers[3].host) << "The Athletic shares The New York Times's host";
    EXPECT_NE(papers[15].host, papers[16].host) << "Politico and Politico Europe";
}

TEST(Papers, SectionsThatDepartFromTheirPapersPattern)
{
    struct Case { const char* paper; const char* section; const char* slug; const char* feed; };
    // Neither slug nor feed can be worked out from a section's name. "Markets" has the slug
    // "finance", "Culture" has "lifestyle" with a numbered feed, and "Health Care" is "healthcare"
    // in one paper and "health-care" in the other. A change that derives them from the name would
    // break these rows.
    const Case cases[] = {
        {"The Economist", "Weekly Edition", "weekly-edition", "https://www.economist.com/printedition/rss.xml"},
        {"The Economist", "Middle East & Africa", "middle-east-and-africa", "https://www.economist.com/middle-east-and-africa/rss.xml"},
        {"The Economist", "1843", "1843", "https://www.economist.com/1843/rss.xml"},
        {"Financial Times", "Life & Arts", "life-arts", "https://www.ft.com/life-arts?format=rss"},
        {"The Guardian", "The Long Read", "the-long-read", "https://www.theguardian.com/news/series/the-long-read/rss"},
        {"The Guardian", "Opinion", "commentisfree", "https://www.theguardian.com/commentisfree/rss"},
        {"The New York Times", "Magazine", "magazine", "https://rss.nytimes.com/services/xml/rss/nyt/Magazine.xml"},
        {"The Athletic", "Women's Football", "womens-football", "https://www.nytimes.com/athletic/rss/womens-football/"},
        {"BBC News", "Science & Environment", "science-environment", "https://feeds.bbci.co.uk/news/science_and_environment/rss.xml"},
        {"BBC News", "Football", "football", "https://feeds.bbci.co.uk/sport/football/rss.xml"},
        {"The Wall Street Journal", "Markets", "finance", "https://feeds.content.dowjones.io/public/rss/RSSMarketsMain"},
        {"The Atlantic", "Global", "international", "https://www.theatlantic.com/feed/channel/international/"},
        {"Foreign Affairs", "United States", "united-states", "https://www.foreignaffairs.com/feeds/region/United%20States/rss.xml"},
        {"Foreign Affairs", "Politics & Society", "politics-society", "https://www.foreignaffairs.com/feeds/topic/Politics%20%26%20Society/rss.xml"},
        {"Wired", "AI", "ai", "https://www.wired.com/feed/tag/ai/latest/rss"},
        {"MIT Technology Review", "Climate Change and Energy", "climate-change", "https://www.technologyreview.com/topic/climate-change/feed"},
        {"The Verge", "AI", "ai-artificial-intelligence", "https://www.theverge.com/rss/ai-artificial-intelligence/index.xml"},
        {"Politico", "Health Care", "healthcare", "https://rss.politico.com/healthcare.xml"},
        {"Politico Europe", "Health Care", "health-care", "https://www.politico.eu/section/health-care/feed/"},
        {"Le Monde in English", "M Le Mag", "m-le-mag", "https://www.lemonde.fr/en/m-le-mag/rss_full.xml"},
        {"South China Morning Post", "China Economy", "economy", "https://www.scmp.com/rss/318421/feed/"},
        {"South China Morning Post", "Culture", "lifestyle", "https://www.scmp.com/rss/322296/feed/"},
        {"Aeon", "Essays", "essays", "https://aeon.co/essays/feed.rss"},
    };
    for (const Case& c : cases) {
        const auto paper = std::find_if(allPapers().begin(), allPapers().end(),
                                        [&](const Paper& p) { return p.name == QString::fromUtf8(c.paper); });
        // Stops the test before the end iterator is dereferenced when a paper has been renamed;
        // the section check below does the same.
        ASSERT_NE(paper, allPapers().end()) << c.paper;
        const auto section = std::find_if(paper->sections.begin(), paper->sections.end(),
                                          [&](const PaperSection& s) { return s.name == QString::fromUtf8(c.section); });
        ASSERT_NE(section, paper->sections.end()) << c.section;
        EXPECT_EQ(section->slug, QString::fromUtf8(c.slug)) << c.section;
        // Compares the percent-encoded bytes, so "%20" and "%26" in the Foreign Affairs feeds must
        // survive as written. A decoded form would show a blank and an ampersand instead.
        EXPECT_EQ(section->feed.toEncoded(), QByteArray(c.feed)) << c.section;
        // The lookup in reverse: a feed address has to lead back to the same paper and section,
        // which also means that no two of these sections may share a feed.
        EXPECT_EQ(paperAndSectionForFeed(QUrl(QString::fromUtf8(c.feed))),
                  std::make_pair(QString::fromUtf8(c.paper), QString::fromUtf8(c.section))) << c.feed;
    }
    EXPECT_FALSE(paperAndSectionForFeed(url("https://www.theguardian.com/world/rss/")))
        << "a trailing slash makes another address";
    EXPECT_FALSE(paperAndSectionForFeed(url("https://example.com/feed")));
}

TEST(Papers, TheHostIndex)
{
    const auto& index = papersByHost();
    // Twenty papers less the one shared host make nineteen, and bbc.com brings the count back to
    // twenty.
    EXPECT_EQ(index.size(), 20) << "nineteen hosts and BBC News's second domain";
    const QList<Paper> nyt = index.value(QStringLiteral("nytimes.com"));
    ASSERT_EQ(nyt.size(), 2);
    // Papers on a shared host keep their catalogue order, so the general paper stands first. A
    // lookup that simply took the first would never reach The Athletic; the prefix has to be
    // considered before it.
    EXPECT_EQ(nyt[0].name, u"The New York Times");
    EXPECT_EQ(nyt[1].name, u"The Athletic");
    const QList<Paper> bbc = index.value(QStringLiteral("bbc.com"));
    ASSERT_EQ(bbc.size(), 1);
    EXPECT_EQ(bbc[0].name, u"BBC News");
    // The second domain offers the same sections as the first, so an article is placed alike under
    // either address.
    EXPECT_EQ(bbc[0].sections, index.value(QStringLiteral("bbc.co.uk")).first().sections);
    // No host may be a sub-domain of another. Sub-domains count as their parent's, so a nested
    // pair would let one address match two keys. The added dot keeps names that merely end alike
    // from counting, and also means a key never matches itself.
    for (auto a = index.begin(); a != index.end(); ++a) {
        for (auto b = index.begin(); b != index.end(); ++b)
            EXPECT_FALSE(a.key().endsWith(u'.' + b.key())) << a.key().toStdString() << " under " << b.key().toStdString();
    }
}

TEST(Papers, PaperForAddress)
{
    struct Case { const char* address; std::optional<QString> paper; };
    // A prefix must match in its exact case and with its closing slash, so "/ATHLETIC/" and a bare
    // "/athletic" fall to The New York Times. On lemonde.fr no paper without a prefix exists to
    // fall back on, so addresses outside "/en/" belong to nobody. Host case doesn't matter, and
    // "noteconomist.com" fails for want of a dot.
    const Case cases[] = {
        {"https://www.nytimes.com/athletic/5012345/2024/05/01/story/", QStringLiteral("The Athletic")},
        {"https://www.nytimes.com/2024/05/01/world/story.html", QStringLiteral("The New York Times")},
        {"https://www.nytimes.com/ATHLETIC/5012345/", QStringLiteral("The New York Times")},
        {"https://www.nytimes.com/athletic", QStringLiteral("The New York Times")},
        {"https://www.lemonde.fr/en/opinion/article/x.html", QStringLiteral("Le Monde in English")},
        {"https://www.lemonde.fr/international/article/x.html", std::nullopt},
        {"https://economist.com/leaders/x", QStringLiteral("The Economist")},
        {"https://WWW.Economist.com/leaders/x", QStringLiteral("The Economist")},
        {"https://edition.print.economist.com/x", QStringLiteral("The Economist")},
        {"https://noteconomist.com/x", std::nullopt},
        {"https://www.bbc.com/news/world-123", QStringLiteral("BBC News")},
        {"https://www.politico.eu/article/x", QStringLiteral("Politico Europe")},
        {"https://www.politico.com/news/x", QStringLiteral("Politico")},
        {"file:///Users/x/economist.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paperName(c.address), c.paper) << c.address;
    const auto secondDomain = paperForURL(url("https://www.bbc.com/news/uk-1"));
    ASSERT_TRUE(secondDomain);
    // The paper returned carries the host that the address matched, not the bbc.co.uk of its
    // catalogue entry.
    EXPECT_EQ(secondDomain->host, u"bbc.com");
    EXPECT_EQ(secondDomain->sections.size(), 9);
}

TEST(Papers, SectionOfAnArticleAndHomeAddresses)
{
    struct Case { const char* address; std::optional<QString> section; };
    // Path segments are compared with the sections' slugs. When two match, the catalogue's order
    // decides, not the path's: "international" and "china" give China whichever comes first.
    // Segment case is ignored, as "UK" shows, though the prefix above is case-sensitive. The name
    // plays no part: "commentisfree" leads to Opinion through its slug.
    const Case cases[] = {
        {"https://www.economist.com/international/2024/05/01/china", QStringLiteral("China")}, // earlier in the table
        {"https://www.economist.com/china/2024/05/01/international", QStringLiteral("China")},
        {"https://www.economist.com/chinas-economy/2024/05/01/story", std::nullopt}, // whole segments only
        {"https://www.bbc.co.uk/news/UK/story", QStringLiteral("UK")},
        {"https://www.theguardian.com/commentisfree/2024/may/01/x", QStringLiteral("Opinion")},
        {"https://www.nytimes.com/athletic/premier-league/x", QStringLiteral("Premier League")},
        {"https://www.economist.com/2024/05/01/story", std::nullopt},
        {"https://example.com/china/story", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto section = sectionForArticle(url(c.address));
        EXPECT_EQ(section ? std::optional<QString>(section->name) : std::nullopt, c.section) << c.address;
    }

    const QList<Paper>& papers = allPapers();
    EXPECT_EQ(paperHomeURL(papers[4]), url("https://www.nytimes.com/athletic/"));
    EXPECT_EQ(paperHomeURL(papers[0]), url("https://www.economist.com/"));
    EXPECT_EQ(paperHomeURL(papers[17]), url("https://www.lemonde.fr/en/"));
}
