/*
 * Checks the rules that decide which articles a list shows and in what order, using plain
 * functions and no model. An article list and a ListState become ListInputs, visibleArticles
 * filters them, runsOf may split the result into carry, saved and follow, and listOrderOf flattens
 * it into the order on screen, less what is folded away. Most tests are tables of a state and the
 * ids expected from it. Helpers run either the filter alone or the whole chain, so a failure
 * points to the stage that broke.
 */
#include "list/list_rules.h"
#include "list/tests/support/articles.h"
#include "platform/defaults.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

// A small library in library order (newest saved first).
QList<Article> sampleLibrary()
{
    // Several entries exist for one case each: s1 comes before a1 but was archived earlier, "Beta"
    // and "beta" differ only in case, "newsletter" begins with "news", and p1 is a file with no
    // web host. Changing one can shift the expected ids in several tests.
    return libraryOf({
        ArticleMaker("r1").site("Alpha").title("Morning notes"),
        ArticleMaker("f1").site("Gazette").via("follow").title("Harbour news"),
        ArticleMaker("s1").site("Alpha").starred().archivedMinutesAgo(10).tags({"news"}).title("Kept story"),
        ArticleMaker("c1").site("Beta").progress(0.5).title("Half read"),
        ArticleMaker("a1").site("Gazette").archivedMinutesAgo(5).tags({"newsletter"}).title("Archived piece"),
        ArticleMaker("t1").site("beta").starred().tags({"news", "tech"}).title("Tech roundup"),
        ArticleMaker("p1").url("quillmar-file:Originals/p1.pdf").title("Scanned report"),
    });
}

// Leaves the reading speed and publication order at their defaults; tests that need others set
// them on the result.
ListInputs inputsFor(const QList<Article>& library, const ListState& state)
{
    ListInputs in;
    in.state = state;
    in.articles = refsTo(library);
    return in;
}

QStringList visibleIds(const QList<Article>& library, const ListState& state)
{
    return idsOf(visibleArticles(inputsFor(library, state)));
}

// Runs the full chain in its required order, since runs and publication groups are both made from
// the articles already filtered. The same publication order goes into the inputs and the grouping
// so that the two agree.
QStringList orderIds(const QList<Article>& library, const ListState& state, const QStringList& order = {})
{
    ListInputs in = inputsFor(library, state);
    in.publicationOrder = order;
    const ArticleRefs visible = visibleArticles(in);
    const std::optional<Runs> runs = runsOf(in, visible);
    return idsOf(listOrderOf(in, visible, runs, groupedBySource(visible, order)));
}

} // namespace

TEST(ListRules, EachTabAndTagListsItsArticlesInItsOrder)
{
    const QList<Article> library = sampleLibrary();
    struct Case {
        const char* name;
        ListState state;
        QStringList ids;
    };
    // A tag takes precedence over the tab: with showArchive set, "news" still lists t1, which
    // isn't archived. The Archive tab sorts by archiving time, so a1 (5 minutes ago) precedes s1
    // (10 minutes ago), the reverse of library order.
    const Case cases[] = {
        {"Reading: unarchived in library order", {}, {"r1", "f1", "c1", "t1", "p1"}},
        {"Starred: archived ones too", {.showStarred = true}, {"s1", "t1"}},
        {"Archive: newest archiving first", {.showArchive = true}, {"a1", "s1"}},
        {"Starred wins over Archive", {.showArchive = true, .showStarred = true}, {"s1", "t1"}},
        {"Highlights: the unarchived list", {.showHighlights = true}, {"r1", "f1", "c1", "t1", "p1"}},
        {"a tag: every article with it, archived too", {.showArchive = true, .tagged = QString("news")}, {"s1", "t1"}},
        {"a tag is compared exactly", {.tagged = QString("News")}, {}},
        {"a tag nobody carries", {.tagged = QString("none")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleIds(library, c.state), c.ids) << c.name;
}

TEST(ListRules, SearchLooksThroughTheWholeLibrary)
{
    const QList<Article> library = sampleLibrary();
    struct Case {
        const char* name;
        ListState state;
        QStringList ids;
    };
    // Results keep library order even when archived articles are among them. In the "#News" case a
    // budget of 0 would keep nothing if it applied, so finding three articles shows that a tag
    // search ignores it. The prefix "news" also matches "newsletter", which brings in a1.
    const Case cases[] = {
        {"only spaces and tabs: no search", {.query = " \t "}, {"r1", "f1", "c1", "t1", "p1"}},
        {"archived articles found from Reading", {.query = "piece"}, {"a1"}},
        {"letter case ignored, spaces trimmed", {.query = "  KEPT\t"}, {"s1"}},
        {"a search drops the tag filter", {.query = "morning", .tagged = QString("news")}, {"r1"}},
        {"site", {.query = "gazette"}, {"f1", "a1"}},
        {"host", {.query = "example.com"}, {"r1", "f1", "s1", "c1", "a1", "t1"}},
        {"tag search: normalised prefix, archived too",
         {.query = "#News", .budget = 0}, {"s1", "a1", "t1"}},
        {"tag search with more words", {.query = "# tec"}, {"t1"}},
        {"a lone # searches the text for it", {.query = "#"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleIds(library, c.state), c.ids) << c.name;
}

TEST(ListRules, SearchFieldsIgnoreCaseButNotAccents)
{
    const QList<Article> library = libraryOf({
        ArticleMaker("title").title(QString::fromUtf8("Café society")),
        ArticleMaker("byline").byline("Ana Straße"),
        ArticleMaker("excerpt").excerpt("An ODD excerpt"),
        ArticleMaker("body").body("Long body with a needle inside"),
        ArticleMaker("host").url("https://www.WideWeb.org/x"),
        ArticleMaker("www").url("https://wwwfiles.net/x"),
    });
    struct Case {
        const char* query;
        QStringList ids;
    };
    const Case cases[] = {
        {"CAFÉ", {"title"}},
        {"cafe", {}},
        {"STRASSE", {"byline"}},
        {"odd excerpt", {"excerpt"}},
        {"NEEDLE", {"body"}},
        {"wideweb.org", {"host"}},
        {"www.wideweb", {}},
        {"wwwfiles", {"www"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleIds(library, {.query = QString::fromUtf8(c.query)}), c.ids) << c.query;
}

TEST(ListRules, BudgetCountsMinutesLeftAtTheReadingSpeed)
{
    Defaults::shared().resetForTesting();
    // At 230 words a minute 1265 words take 5.5 minutes, and the half-read 2300 words have 1150
    // left, exactly 5. The same article marked as read counts in full, at 10 minutes.
    const QList<Article> library = libraryOf({
        ArticleMaker("1000").words(1000),
        ArticleMaker("1265").words(1265),
        ArticleMaker("half").words(2300).progress(0.5),
        ArticleMaker("half read").words(2300).progress(0.5).read(),
        ArticleMaker("empty").words(0),
        ArticleMaker("archived").words(100).archivedMinutesAgo(3),
    });
    struct Case {
        const char* name;
        ListState state;
        double wordsPerMinute;
        QStringList ids;
    };
    // At 460 words a minute the read article drops to 5 minutes and fits a budget of 5. A speed of
    // 50 would make 1000 words take 20 minutes, so keeping that article shows that 230 was used
    // instead.
    const Case cases[] = {
        {"budget 5: 4.35 stays, 5.5 rounds up to 6", {.budget = 5}, 230, {"1000", "half", "empty"}},
        {"budget 10 takes the read one in full", {.budget = 10}, 230, {"1000", "1265", "half", "half read", "empty"}},
        {"a speed under 80 counts as 230", {.budget = 5}, 50, {"1000", "half", "empty"}},
        {"an unset speed counts as 230", {.budget = 5}, 0, {"1000", "half", "empty"}},
        {"a faster reader", {.budget = 5}, 460, {"1000", "1265", "half", "half read", "empty"}},
        {"an empty article counts a minute", {.budget = 1}, 230, {"empty"}},
        {"below 1 keeps nothing", {.budget = 0}, 230, {}},
        {"no budget on the Archive tab", {.budget = 0, .showArchive = true}, 230, {"archived"}},
        {"a budget applies to a search, archived ones too",
         {.query = "title", .budget = 5}, 230, {"1000", "half", "empty", "archived"}},
        {"a search on the Archive tab ignores it",
         {.query = "title", .budget = 0, .showArchive = true}, 230,
         {"1000", "1265", "half", "half read", "empty", "archived"}},
    };
    for (const Case& c : cases) {
        ListInputs in = inputsFor(library, c.state);
        // Set after inputsFor, which doesn't take a speed.
        in.wordsPerMinute = c.wordsPerMinute;
        EXPECT_EQ(idsOf(visibleArticles(in)), c.ids) << c.name;
    }
}

TEST(ListRules, RunsOnlyOnThePlainReadingTab)
{
    const QList<Article> library = sampleLibrary();
    ListInputs in = inputsFor(library, {});
    std::optional<Runs> runs = runsOf(in, visibleArticles(in));
    // Stops the test when there are no runs, since the next lines look inside the optional.
    ASSERT_TRUE(runs);
    // c1 is carried on because it is partly read. f1 arrived by "follow", and the remaining
    // unarchived articles count as saved.
    EXPECT_EQ(idsOf(runs->carry), QStringList({"c1"}));
    EXPECT_EQ(idsOf(runs->saved), QStringList({"r1", "t1", "p1"}));
    EXPECT_EQ(idsOf(runs->follow), QStringList({"f1"}));

    // Each state sets a single field, which shows that any one of them is enough to give up the
    // runs.
    const ListState noRuns[] = {
        {.oneList = true}, {.showArchive = true}, {.showStarred = true}, {.showHighlights = true},
        {.tagged = QString("news")}, {.query = "x"}, {.budget = 60},
    };
    for (const ListState& state : noRuns) {
        in = inputsFor(library, state);
        EXPECT_FALSE(runsOf(in, visibleArticles(in))) << "query " << state.query.toStdString();
    }
    in = inputsFor(library, {.query = "  "});
    EXPECT_TRUE(runsOf(in, visibleArticles(in))) << "a blank search is no search";
}

TEST(ListRules, ListOrderLeavesOutFoldedRunsAndPublications)
{
    const QList<Article> library = sampleLibrary();
    struct Case {
        const char* name;
        ListState state;
        QStringList order;
    };
    // Folded runs are split at commas with empty parts ignored, while closed publications are
    // split at line breaks. Publications are matched without regard to case, so "beta" folds c1
    // and t1 together, and "pdfs" stands for the files. Groups follow their first article: Alpha,
    // Gazette, Beta, then the files. A search opens folded publications, so r1 and s1 show
    // although "alpha" is closed.
    const Case cases[] = {
        {"runs: carry, saved, follow", {}, {"c1", "r1", "t1", "p1", "f1"}},
        {"saved folded", {.foldedRuns = "saved"}, {"c1", "f1"}},
        {"carry and follow folded", {.foldedRuns = ",carry,,follow"}, {"r1", "t1", "p1"}},
        {"runs grouped: files after the web articles",
         {.groupByPublication = true}, {"c1", "r1", "t1", "p1", "f1"}},
        {"runs grouped with a folded publication",
         {.groupByPublication = true, .closedPublications = "alpha"}, {"c1", "t1", "p1", "f1"}},
        {"one list", {.oneList = true}, {"r1", "f1", "c1", "t1", "p1"}},
        {"one list grouped, files as PDFs last",
         {.oneList = true, .groupByPublication = true}, {"r1", "f1", "c1", "t1", "p1"}},
        {"one list grouped, folded publications left out",
         {.oneList = true, .groupByPublication = true, .closedPublications = "beta\npdfs"}, {"r1", "f1"}},
        {"a search shows folded publications",
         {.query = "e", .oneList = true, .groupByPublication = true, .closedPublications = "alpha"},
         {"r1", "s1", "f1", "a1", "c1", "t1", "p1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderIds(library, c.state), c.order) << c.name;

    // Publications named in the order come first, even the files, which otherwise go last. The
    // unnamed ones, Alpha and Gazette, follow in their usual order.
    EXPECT_EQ(orderIds(library, {.oneList = true, .groupByPublication = true}, {"beta", "pdfs"}),
              QStringList({"c1", "t1", "p1", "r1", "f1"}))
        << "the arranged order";
}

TEST(ListRules, SavedRunCannotBeFoldedAwayWithoutFollowArrivals)
{
    const QList<Article> withFollow = libraryOf({ArticleMaker("s"), ArticleMaker("f").via("follow")});
    // Arriving via "feed" doesn't count as a follow arrival, so this library has none and folding
    // "saved" hides nothing.
    const QList<Article> withoutFollow = libraryOf({ArticleMaker("s"), ArticleMaker("t").via("feed")});
    EXPECT_EQ(orderIds(withFollow, {.foldedRuns = "saved"}), QStringList({"f"}));
    EXPECT_EQ(orderIds(withoutFollow, {.foldedRuns = "saved"}), QStringList({"s", "t"}));
}

TEST(ListRules, NextTitleFollowsTheSelectionInListOrder)
{
    const QList<Article> library = libraryOf({ArticleMaker("a").title("A"), ArticleMaker("b").title("B")});
    // The function takes any ordered list, so library order will do here without filtering.
    const ArticleRefs order = refsTo(library);
    EXPECT_EQ(nextArticleTitle(order, QString("a")), "B");
    EXPECT_FALSE(nextArticleTitle(order, QString("b"))) << "the last article";
    EXPECT_FALSE(nextArticleTitle(order, QString("gone"))) << "not in the list";
    // With nothing selected there is no place to continue from, so no title comes back.
    EXPECT_FALSE(nextArticleTitle(order, std::nullopt));
}

TEST(ListRules, NarrowedByBudgetOrSearch)
{
    EXPECT_FALSE(isNarrowed({}));
    EXPECT_FALSE(isNarrowed({.query = " \t"}));
    EXPECT_TRUE(isNarrowed({.query = "x"}));
    // A budget narrows the list by being set, whatever its value, so 0 is not the same as no
    // budget.
    EXPECT_TRUE(isNarrowed({.budget = 0}));
}
