/*
 * Covers two things used when offering sites to follow: finding a site's name and choosing which
 * sites to suggest. A name comes from the home page, first from its declared og:site_name and then
 * from its title, with the host as the last resort. The page scan is held against regular
 * expressions that define what it should find, and against huge malformed pages. Suggestions are
 * worked out from the articles in a temporary library, with the library's follows and the fast
 * publishers left out.
 */
#include "follows/follow.h"
#include "follows/suggestions.h"
#include "platform/defaults.h"
#include "store/tests/support/library_fixtures.h"

#include <QCoroTask>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::onMayDay;

// The patterns the site-name scan answers for, as PCRE2 runs them.
std::optional<QString> byPatterns(const QString& page)
{
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression meta(QStringLiteral("<meta[^>]+property=[\"']og:site_name[\"'][^>]*>"),
                                         options | QRegularExpression::CaseInsensitiveOption);
    // Case-sensitive, unlike the other three patterns, so CONTENT= in capitals isn't recognised
    // and the title is used instead. It also asks for at least one character between the quotes.
    static const QRegularExpression content(QStringLiteral("content=[\"']([^\"']+)[\"']"), options);
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]+)</title>"),
                                          options | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("</?title[^>]*>"),
                                         options | QRegularExpression::CaseInsensitiveOption);
    // Only the first tag with the property is tried. If it has no usable content, the search goes
    // on to the title and not to a later meta tag.
    if (const auto tag = meta.match(page); tag.hasMatch()) {
        // Matched within the captured tag, so a content attribute elsewhere on the page can't be
        // picked up. The value is cut out by length: content=' is nine characters, and the closing
        // quote is the last one, so content='Aeon' gives Aeon.
        if (const auto value = content.match(tag.captured(0)); value.hasMatch())
            return value.captured(0).mid(9).chopped(1);
    }
    // At least one character must stand between the tags, so an empty title is passed over for a
    // later one, and an unclosed title gives nothing.
    const auto found = title.match(page);
    if (!found.hasMatch())
        return std::nullopt;
    QString text = found.captured(0);
    // The match still includes its tags; removing them leaves the raw text, with references not
    // yet decoded.
    text.remove(tags);
    return text;
}

TEST(SiteName, TheScanFindsWhatThePatternsFind)
{
    struct Case {
        const char* name;
        QString page;
        std::optional<QString> name_;
    };
    // The third member is the finished name, after decoding and cutting, while the patterns give
    // raw text. The first row is 68 characters long and still accepted: the length limit tested
    // further down is for titles, not for declared names.
    const Case cases[] = {
        {"a declared name, long and with entities decoded",
         "<head><meta property=\"og:site_name\" content=\"The Long &amp; Winding Road Quarterly Review of Everything Under the Sun\">"
         "<title>Ignored</title>",
         "The Long & Winding Road Quarterly Review of Everything Under the Sun"},
        {"any letter case in the tag, single quotes",
         "<META name=x PROPERTY='OG:SITE_NAME' content='Aeon'>", "Aeon"},
        {"CONTENT= in capitals is no declared name", "<meta property=\"og:site_name\" CONTENT=\"Aeon\"><title>Aeon | Essays</title>",
         "Aeon"},
        {"the first meta tag without the property is passed over",
         "<meta name=\"description\" content=\"x\"><meta property=\"og:site_name\" content=\"Second\">", "Second"},
        {"an empty content falls to the title",
         "<meta property=\"og:site_name\" content=\"\"><title>Title: Rest</title>", "Title"},
        {"upper-case title tags", "<TITLE lang=en>Quanta Magazine \u2014 Science</TITLE>", "Quanta Magazine"},
        {"an empty title, then a real one", "<title></title><title>Real</title>", "Real"},
        {"a title that never closes", "<title>Unclosed", std::nullopt},
        {"the long s reads as s, caselessly", "<meta property='og:\u017Fite_name' content='Folded'>", "Folded"},
        {"no property between <meta and >", "<meta property='og:site_name'", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> patterns = byPatterns(c.page);
        // Takes the two steps of the scan in the same order as byPatterns and compares their raw
        // result, so a difference points at the scan and not at the clean-up that siteNameFromPage
        // adds.
        std::optional<QString> scanned = detail::declaredSiteName(c.page);
        if (!scanned)
            scanned = detail::titleText(c.page);
        EXPECT_EQ(scanned, patterns) << c.name;
        EXPECT_EQ(detail::siteNameFromPage(c.page), c.name_) << c.name;
    }
}

TEST(SiteName, TitleRulesAndTheFallback)
{
    struct Case {
        const char* name;
        QString page;
        std::optional<QString> found;
    };
    // References are decoded before the title is cut, so "&#124;" separates like a typed bar, and
    // runs of blanks shrink to one. Names stay under 50 characters as a reader counts them: forty
    // letters with combining accents are 80 code units and still pass. What can't be decoded, such
    // as the lone surrogate "&#xD800;", stays as typed.
    const Case cases[] = {
        {"name, bar, tagline", "<title>  The Browser | Writing worth reading</title>", "The Browser"},
        {"line breaks are trimmed", "<title>\nName\t</title>", "Name"},
        {"a title opening with a line break, blanks run together", "<title>\n  Colon   Site: tagline</title>",
         "Colon Site"},
        {"references in a title", "<title>Arts &amp; Letters &#8212; Daily</title>", "Arts & Letters"},
        {"an encoded bar is a bar", "<title>Name &#124; Tagline</title>", "Name"},
        {"unknown references stay", "<title>A &bogus; B &#xD800; C &</title>", "A &bogus; B &#xD800; C &"},
        {"a declared name of blanks falls to the title",
         "<meta property='og:site_name' content=' &#32; '><title>Real</title>", "Real"},
        {"a declared name with a line break", "<meta property='og:site_name' content='\n Arts &amp;\n Letters '>",
         "Arts & Letters"},
        {"49 characters", "<title>" + QString(49, u'a') + "</title>", QString(49, u'a')},
        {"50 characters is too long", "<title>" + QString(50, u'a') + " | x</title>", std::nullopt},
        {"graphemes, not code units", "<title>" + QString(40, QChar(0x00E9)).replace(QString(QChar(0x00E9)), "e\u0301") + "</title>",
         QString(40, QChar(0x00E9)).replace(QString(QChar(0x00E9)), "e\u0301")},
        {"nothing before the bar", "<title> | Tagline</title>", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::siteNameFromPage(c.page), c.found) << c.name;

    EXPECT_EQ(detail::siteNameFallback(QUrl(QStringLiteral("https://www.example.com/x"))), QStringLiteral("example.com"));
    // The "www" label is removed from the middle of a host too, not just from its start.
    EXPECT_EQ(detail::siteNameFallback(QUrl(QStringLiteral("https://blog.www.example.com/"))),
              QStringLiteral("blog.example.com"));
}

TEST(SiteName, ACraftedPageGivesItsAnswerInOnePass)
{
    // About thirteen thousand meta tags that never close. Searching to the end of the page afresh
    // from each of them would take time growing with the square of its length.
    QString crafted;
    while (crafted.size() < 400000)
        crafted += QStringLiteral("<meta property='og:site_name' x");
    crafted += QStringLiteral("<title>Still Found</title>");
    EXPECT_EQ(detail::declaredSiteName(crafted), std::nullopt);
    // The title's ">" closes the first meta tag, which has no content.
    EXPECT_EQ(detail::siteNameFromPage(crafted), QStringLiteral("Still Found"));
    // Fifty thousand opening title tags and no closing one, the same trap for the title search.
    QString titles;
    while (titles.size() < 400000)
        titles += QStringLiteral("<title>x");
    EXPECT_EQ(detail::siteNameFromPage(titles), std::nullopt);
}

TEST(SiteName, ReadsTheHomePageOrFallsBack)
{
    QList<QUrl> asked;
    // Makes a page fetcher that records the address asked for and answers with the given text, or
    // with nothing for a page that couldn't be read. It refers to the list above, which must
    // outlive the tasks.
    const auto page = [&asked](std::optional<QString> text) {
        return [&asked, text](QUrl url, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
            asked << url;
            co_return text;
        };
    };
    EXPECT_EQ(QCoro::waitFor(siteDisplayName(QUrl(QStringLiteral("https://www.aeon.co:8443/essays/x?y#z")),
                                             page(QStringLiteral("<title>Aeon | Essays</title>")))),
              QStringLiteral("Aeon"));
    EXPECT_EQ(asked, QList<QUrl>{QUrl(QStringLiteral("https://www.aeon.co/"))});
    EXPECT_EQ(QCoro::waitFor(siteDisplayName(QUrl(QStringLiteral("https://www.aeon.co/")), page(std::nullopt))),
              QStringLiteral("aeon.co"));
    // Without a scheme, "aeon.co" parses as a relative path with no host. There is nothing to
    // fetch and nothing to fall back on, so the name is empty and the count of requests below
    // stays at two.
    EXPECT_EQ(QCoro::waitFor(siteDisplayName(QUrl(QStringLiteral("aeon.co")), page(QStringLiteral("<title>X</title>")))),
              QString());
    EXPECT_EQ(asked.size(), 2);
}

class Suggestions : public ::testing::Test {
protected:
    void SetUp() override { library = folder.open(); }
    // `count` articles of a site, the newest saved at `hour`.
    void saveFrom(const QString& site, int count, int hour = 1, const QString& host = QStringLiteral("site.example"))
    {
        for (int i = 0; i < count; ++i) {
            // The id joins site, host and number, so calls that differ in site or host don't
            // collide. Article 0 is the newest and each later one is a second older.
            Article a = testing::plainArticle(QStringLiteral("%1-%2-%3").arg(site, host).arg(i).replace(' ', '-'),
                                              onMayDay(hour).addSecs(-i));
            a.site = site;
            a.url = QUrl(QStringLiteral("https://%1/%2/%3").arg(host, site).arg(i));
            library->add(a);
        }
    }
    // Puts name and count into one string, such as "Three 3", so a single comparison covers the
    // choice, the order and the numbers.
    QStringList names() const
    {
        QStringList list;
        for (const FollowSuggestion& s : followSuggestions(*library))
            list << QStringLiteral("%1 %2").arg(s.name).arg(s.count);
        return list;
    }

    // Declared before the library so that it is destroyed after it, and the folder still exists
    // while the library closes.
    testing::LibraryFolder folder;
    std::unique_ptr<Library> library;
};

TEST_F(Suggestions, SitesSavedFromThreeTimesTheMostFirst)
{
    saveFrom(QStringLiteral("Two"), 2);
    saveFrom(QStringLiteral("Three"), 3, 5);
    // Two saved articles fall short of the three a site needs.
    EXPECT_EQ(names(), QStringList{"Three 3"});
    EXPECT_EQ(followSuggestions(*library).first().source,
              QUrl(QStringLiteral("https://site.example/Three/0"))); // the most recently saved

    for (int i = 4; i <= 9; ++i)
        saveFrom(QStringLiteral("S%1").arg(i), i);
    // Seven sites now qualify, but the list ends at five: "S4" and "Three" are cut off.
    EXPECT_EQ(names(), (QStringList{"S9 9", "S8 8", "S7 7", "S6 6", "S5 5"}));
}

TEST_F(Suggestions, WhatNeverCounts)
{
    // Every group here has three articles, enough to be suggested by number alone, so an empty
    // list means that something else ruled it out: the host, the fast publishers, the missing site
    // name or the address that isn't a web page.
    saveFrom(QStringLiteral("Libby"), 3, 1, QStringLiteral("share.libbyapp.com"));
    saveFrom(QStringLiteral("Kindle"), 3, 1, QStringLiteral("www.amazon.co.uk"));
    saveFrom(QStringLiteral("Wire"), 3, 1, QStringLiteral("www.reuters.com"));
    saveFrom(QString(), 3);
    // Put straight into the setting that measuring writes to, so the host counts as fast without a
    // discovery being run.
    Defaults::shared().setValue(QStringLiteral("fastPublishers"), QStringList{"learned.example"});
    saveFrom(QStringLiteral("Learned"), 3, 1, QStringLiteral("learned.example"));
    for (int i = 0; i < 3; ++i) {
        Article file = testing::plainArticle(QStringLiteral("file-%1").arg(i), onMayDay(2));
        file.site = QStringLiteral("Files");
        file.url = QUrl(QStringLiteral("quillmar-file:doc%1.pdf").arg(i));
        library->add(file);
    }
    Article welcome = testing::plainArticle(QStringLiteral("welcome"), onMayDay(3));
    welcome.site = QStringLiteral("Files");
    library->add(welcome);
    EXPECT_EQ(names(), QStringList());
    // Six articles now carry the site name "Files", but only these two count, one short of three.
    saveFrom(QStringLiteral("Files"), 2);
    EXPECT_EQ(names(), QStringList()) << "the welcome article does not make the third";
}

TEST_F(Suggestions, AFollowedNameLeavesInEveryLetterCase)
{
    saveFrom(QStringLiteral("Aeon"), 3);
    saveFrom(QStringLiteral("AEON"), 4, 1, QStringLiteral("other.example"));
    // Spellings are counted apart, 4 and 3 and not 7 together, yet the one follow below hides
    // both.
    EXPECT_EQ(names(), (QStringList{"AEON 4", "Aeon 3"}));

    // No `checked` date is set, so a follow still being set up already takes its site off the
    // list.
    FollowState state;
    state.source = QUrl(QStringLiteral("https://site.example/Aeon/0"));
    library->follows().setState(QStringLiteral("aeon"), state);
    EXPECT_EQ(names(), QStringList());
    library->follows().removeState(QStringLiteral("aeon"));
    EXPECT_EQ(names().size(), 2);
}

} // namespace
} // namespace quillmar
