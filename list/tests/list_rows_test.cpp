/*
 * Checks the flat list of rows that listRows builds from a ListModel and a ListRowInputs value:
 * which rows appear, in what order and with what header or form. Tests load articles with
 * setArticles, choose a view with setState, then compare row keys or look into single rows. The
 * inputs carry what is passed at each call, such as pending saves, sidebar width and audio, while
 * the model keeps its articles and state between calls. The last test calls highlightGroups and
 * highlightStops directly, with no model.
 */
#include "list/list_model.h"
#include "list/list_rows.h"
#include "list/tests/support/articles.h"
#include "platform/defaults.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

// Rows are built afresh on every helper call, so a test can change the model between two
// expectations without refreshing anything.
class ListRowsTest : public ::testing::Test {
protected:
    // The defaults are one shared object that outlives a single test, so they are reset to keep
    // one test's settings out of the next.
    void SetUp() override { Defaults::shared().resetForTesting(); }

    // The rows' keys, a run's rows marked with its id: "saved>b".
    QStringList keys(const ListRowInputs& in = {})
    {
        QStringList keys;
        for (const ListRow& row : listRows(model, in).rows) {
            // The mark goes on article rows alone. Headers keep their bare key, and so do articles
            // listed without runs, which is how the tests tell "saved>b" from "b".
            const bool inRun = row.kind == ListRowKind::article && row.run;
            keys << (inRun ? *row.run + u'>' + row.key() : row.key());
        }
        return keys;
    }
    // Finds one row by its unmarked key, so "p" and not "saved>p". The returned reference points
    // into m_rows and the next call replaces that list, so finish with one row before asking for
    // another.
    const ListRow& row(const QString& key, const ListRowInputs& in = {})
    {
        m_rows = listRows(model, in).rows;
        for (const ListRow& r : m_rows) {
            if (r.key() == key)
                return r;
        }
        // The function returns a reference, so a failed lookup needs an object that outlives the
        // call. ADD_FAILURE marks the test as failed but lets it run on.
        static const ListRow none;
        ADD_FAILURE() << "no row " << key.toStdString();
        return none;
    }

    ListModel model;
    // Owns the rows that row() hands out references to.
    QList<ListRow> m_rows;
};

// "s" started (carry), "f1" and "f2" follow arrivals, "p" and "q" saved.
QList<Article> runLibrary()
{
    // The runs are interleaved on purpose: the library order p, f1, s, f2, q differs from the
    // order of the runs, so a list that merely kept library order would fail.
    return libraryOf({ArticleMaker("p").title("Plain"), ArticleMaker("f1").via("follow").title("Fed"),
                      ArticleMaker("s").progress(0.5).words(2300).title("Started"),
                      ArticleMaker("f2").via("follow"), ArticleMaker("q")});
}

} // namespace

TEST_F(ListRowsTest, RowsComeInTheContainersOrder)
{
    model.setArticles(runLibrary(), {});
    ListRowInputs in;
    in.finding = true;
    in.adding = true;
    in.dailyReadsTry = true;
    // The third field is the error text. p1 has none and is still being saved, so it gets no row,
    // while p2 failed and does.
    in.pending = {{"p1", QUrl("https://a.com/1"), std::nullopt},
                  {"p2", QUrl("https://a.com/2"), QString("Failed")}};
    EXPECT_EQ(keys(in), (QStringList{"search", "add-link", "pending:p2", "run:carry", "carry>s", "daily",
                                     "run:saved", "saved>p", "saved>q", "run:follow", "follow>f1", "follow>f2"}))
        << "a save under way has no row";

    const ListRow& carry = row("run:carry", in);
    EXPECT_EQ(carry.header->title, "Carry on reading");
    EXPECT_FALSE(carry.header->count);
    // Half of 2300 words leaves 1150, which is 5 minutes at 230 words a minute.
    EXPECT_EQ(carry.header->line, "Started · 5 min left");
    EXPECT_TRUE(carry.header->open);
    const ListRow& saved = row("run:saved", in);
    EXPECT_EQ(saved.header->title, "Saved by you");
    EXPECT_EQ(saved.header->count, "2");
    EXPECT_EQ(row("run:follow", in).header->title, "Following");
    EXPECT_EQ(row("run:follow", in).header->count, "2");
    EXPECT_TRUE(row("p", in).firstInRun);
    EXPECT_FALSE(row("p", in).lastInRun);
    EXPECT_TRUE(row("q", in).lastInRun);
}

TEST_F(ListRowsTest, FoldedRunsShowTheirHeadersOnly)
{
    model.setArticles(runLibrary(), {});
    // Run ids are matched exactly between commas. The leading space in " carry,saved" leaves carry
    // open while saved folds, and "Saved" with a capital folds nothing.
    const struct {
        const char* folded;
        QStringList keys;
    } cases[] = {
        {"carry,follow", {"run:carry", "run:saved", "saved>p", "saved>q", "run:follow"}},
        {" carry,saved", {"run:carry", "carry>s", "run:saved", "run:follow", "follow>f1", "follow>f2"}},
        {"Saved", {"run:carry", "carry>s", "run:saved", "saved>p", "saved>q", "run:follow", "follow>f1", "follow>f2"}},
    };
    for (const auto& c : cases) {
        model.setState({.foldedRuns = QString::fromUtf8(c.folded)});
        EXPECT_EQ(keys(), c.keys) << c.folded;
    }
    model.setState({.foldedRuns = "carry,follow"});
    EXPECT_FALSE(row("run:carry").header->open);
    EXPECT_TRUE(row("run:saved").header->open);
    EXPECT_FALSE(rowOfArticle(listRows(model, {}).rows, "f1")) << "folded away: scrolls nowhere";
    // Folded headers still take a place: run:carry is 0, run:saved 1, p 2 and q 3.
    EXPECT_EQ(rowOfArticle(listRows(model, {}).rows, "q"), 3);
}

TEST_F(ListRowsTest, RunHeadersOnlyWithFollowArrivals)
{
    model.setArticles(libraryOf({ArticleMaker("a"), ArticleMaker("b")}), {});
    // This state stays set for the second half of the test, where the library changes but the
    // folding doesn't.
    model.setState({.foldedRuns = "saved"});
    EXPECT_EQ(keys(), (QStringList{"a", "b"})) << "no headers, no run body, nothing folds them";

    model.setArticles(libraryOf({ArticleMaker("f").via("follow")}), {});
    // Once one follow arrival exists, the saved header appears even with nothing under it. The
    // empty carry run gets no header.
    EXPECT_EQ(keys(), (QStringList{"run:saved", "run:follow", "follow>f"}));
    EXPECT_EQ(row("run:saved").header->count, "0") << "shown with no rows";
}

TEST_F(ListRowsTest, TheDailyShelfShowsOnTheReadingTabOnly)
{
    model.setArticles(libraryOf({ArticleMaker("a").tags({"x"})}), {});
    // The shelf needs dailyReadsTry and the reading tab. A tag or a budget leaves it in place, but
    // a real search or another tab removes it.
    const struct {
        ListState state;
        bool dailyReadsTry;
        bool shown;
    } cases[] = {
        {{}, false, false},
        {{}, true, true},
        {{.tagged = QString("x")}, true, true},
        {{.budget = 10}, true, true},
        {{.query = "  "}, true, true}, // no search text
        {{.query = "a"}, true, false},
        {{.showArchive = true}, true, false},
        {{.showStarred = true}, true, false},
        {{.showHighlights = true}, true, false},
    };
    for (const auto& c : cases) {
        model.setState(c.state);
        ListRowInputs in;
        in.dailyReadsTry = c.dailyReadsTry;
        EXPECT_EQ(keys(in).contains("daily"), c.shown) << keys(in).join(' ').toStdString();
    }
}

TEST_F(ListRowsTest, HighlightsTabAndSearchShowHighlightGroups)
{
    QList<Article> articles = runLibrary();
    // Indexes follow runLibrary's order, so 0 is p and 3 is f2. Archiving f2 shows that highlight
    // groups take in archived articles too.
    articles[0].highlights = {{"A plain passage", 0, {}}, {"Another line", 1, {}}};
    articles[3].title = "Plain and archived";
    articles[3].highlights = {{"plain too", 0, {}}};
    articles[3].archivedAt = QDateTime::currentDateTimeUtc();
    model.setArticles(articles, {});

    ListRowInputs in;
    in.dailyReadsTry = true;
    model.setState({.showHighlights = true});
    EXPECT_EQ(keys(in), (QStringList{"highlights:p", "highlight:p:A plain passage", "highlight:p:Another line",
                                     "highlights:f2", "highlight:f2:plain too"}))
        << "no runs, carry or shelf; each group's header, then its passages";
    EXPECT_TRUE(row("highlights:p", in).firstGroup);
    EXPECT_FALSE(row("highlights:f2", in).firstGroup);

    model.setState({.query = "plain"});
    // Under a search the matching articles come first without run marks, then a "highlights" row
    // introduces the groups. The highlights tab has no such row.
    EXPECT_EQ(keys(in), (QStringList{"p", "f2", "highlights", "highlights:p", "highlight:p:A plain passage",
                                     "highlight:p:Another line", "highlights:f2", "highlight:f2:plain too"}));
    // "Another line" lacks the word "plain", yet it is listed because p's title matches.
    EXPECT_EQ(row("highlights:p", in).highlights.size(), 2) << "the title holds the search text";
    EXPECT_TRUE(row("f2", in).form.inArchive) << "an archived article a search found";
    EXPECT_FALSE(row("p", in).form.inArchive);

    model.setState({.query = "another"});
    EXPECT_FALSE(keys(in).contains("highlights:f2"));
    // Here the title doesn't match, so p's group shrinks to the one passage that does, "Another
    // line".
    EXPECT_EQ(row("highlights:p", in).highlights.size(), 1);
}

TEST_F(ListRowsTest, ArticleRowsTakeTheirFormFromTheWindow)
{
    model.setArticles(libraryOf({ArticleMaker("a"), ArticleMaker("b")}), {});
    model.setState({.showArchive = false, .groupByPublication = true, .selection = QString("b")});
    // Below 272 rows turn compact, and exactly 272 is still full size. compactList forces the
    // compact form even at 400.
    const struct {
        bool compactList;
        double width;
        bool compact;
    } widths[] = {{false, 271.9, true}, {false, 272, false}, {true, 400, true}};
    for (const auto& c : widths) {
        ListRowInputs in;
        in.compactList = c.compactList;
        in.sidebarWidth = c.width;
        EXPECT_EQ(row("a", in).form.compact, c.compact) << c.width;
    }
    EXPECT_TRUE(row("b").form.selected);
    EXPECT_FALSE(row("a").form.selected);
    EXPECT_TRUE(row("a").form.grouped);

    ListRowInputs in;
    // Audio is given as article ids, so the mark goes to a and not to b.
    in.audio = {"a"};
    EXPECT_TRUE(row("a", in).hasAudio);
    EXPECT_FALSE(row("b", in).hasAudio);
    in.voiceEngine = "none";
    EXPECT_FALSE(row("a", in).hasAudio) << "no voice: no audio mark";
    in.wordsPerMinute = 300;
    EXPECT_EQ(listRows(model, in).wordsPerMinute, 300) << "the list's identity";
}

TEST(HighlightGroups, MatchTitlesAndPassagesAsTheSearchDoes)
{
    // Article c has no highlights and so forms no group, not even for an empty query.
    QList<Article> articles = libraryOf({ArticleMaker("a").title("Die Straße"), ArticleMaker("b").title("Other"),
                                         ArticleMaker("c").title("None"), ArticleMaker("d").title("Archived")});
    articles[0].highlights = {{"first", 0, {}}, {"second", 1, {}}};
    articles[1].highlights = {{"A STRASSE here", 0, {}}, {"nothing", 1, {}}};
    articles[3].highlights = {{"kept", 0, {}}};
    articles[3].archivedAt = QDateTime::currentDateTimeUtc();

    const struct {
        const char* query;
        QStringList groups; // "id:count"
    } cases[] = {
        {"", {"a:2", "b:2", "d:1"}},
        {" \t ", {"a:2", "b:2", "d:1"}}, // only spaces: no search
        {"strasse", {"a:2", "b:1"}},     // the title's match lists all its highlights
        {"NOTHING", {"b:1"}},
        {"kept", {"d:1"}},               // archived ones too
        {"absent", {}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const HighlightGroup& group : highlightGroups(articles, QString::fromUtf8(c.query)))
            got << QStringLiteral("%1:%2").arg(group.article->id).arg(group.highlights.size());
        EXPECT_EQ(got, c.groups) << '"' << c.query << '"';
    }
    // Stops flatten the groups into one sequence in group order: a's "first" and "second", then
    // b's single match.
    const QList<HighlightStop> stops = highlightStops(highlightGroups(articles, "strasse"));
    // An ASSERT, because the lines below index into the list and must not run if it is shorter.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[1], (HighlightStop{"a", "second"}));
    EXPECT_EQ(stops[2], (HighlightStop{"b", "A STRASSE here"}));
}
