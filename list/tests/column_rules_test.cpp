/*
 * Checks the rules that turn the list column's state into what it shows: tab names, footer and
 * status texts, the empty state, folded publications, highlight texts and the highlights hint. The
 * table-driven tests build each case from a plain ListState, made articles or an input struct with
 * a few values changed, run the same calls on every row and compare whole strings, so separators
 * and plurals count too. Several inputs and groups hold pointers to locals of their test, so those
 * locals must stay alive and unmoved until the last check.
 */
#include "list/column_rules.h"
#include "list/tests/support/articles.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ArticleMaker;
using quillmar::testing::libraryOf;

namespace {

// Works on its own copy, so an article passed in as a variable keeps the highlights it had.
Article withHighlights(Article article, const QList<Highlight>& highlights)
{
    article.highlights = highlights;
    return article;
}

// Sets at most one flag. A name other than these three, "Reading" among them, leaves all of them
// off, and that is the Reading tab; a misspelt name would therefore quietly test Reading.
ListState tab(const char* name)
{
    ListState s;
    const QString n = QString::fromUtf8(name);
    s.showHighlights = n == u"Highlights";
    s.showStarred = n == u"Starred";
    s.showArchive = n == u"Archive";
    return s;
}

// Leaves the tab flags at their defaults, so the tag alone decides the current name until a test
// sets a flag on top of it.
ListState tagged(const QString& tag)
{
    ListState s;
    s.tagged = tag;
    return s;
}

} // namespace

TEST(ColumnRules, TabNamesShowStarredAndHighlightsWhileAnyOrWhileShown)
{
    // `starred` and `highlights` say whether the library holds any, apart from what `state` shows.
    // `current` may be a tag's name, while `marked` is always one of `names` or empty.
    struct Case {
        ListState state;
        bool starred;
        bool highlights;
        QStringList names;
        QString current;
        QString marked;
    };
    // The order of the strip is fixed, whichever condition brings a tab in: with the Highlights
    // tab showing and a star in the library, Starred still comes before Highlights, and Archive
    // stays last.
    const Case cases[] = {
        {{}, false, false, {"Reading", "Archive"}, "Reading", "Reading"},
        {{}, true, false, {"Reading", "Starred", "Archive"}, "Reading", "Reading"},
        {{}, false, true, {"Reading", "Highlights", "Archive"}, "Reading", "Reading"},
        // The last star gone while its tab shows: the tab stays.
        {tab("Starred"), false, false, {"Reading", "Starred", "Archive"}, "Starred", "Starred"},
        {tab("Highlights"), true, false, {"Reading", "Starred", "Highlights", "Archive"}, "Highlights", "Highlights"},
        {tab("Archive"), false, false, {"Reading", "Archive"}, "Archive", "Archive"},
        // A tag is current by name, but the strip marks no tab.
        {tagged("news"), false, false, {"Reading", "Archive"}, "news", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        EXPECT_EQ(tabNames(c.state, c.starred, c.highlights), c.names);
        EXPECT_EQ(currentTabName(c.state), c.current);
        EXPECT_EQ(markedTabName(c.state), c.marked);
    }
    // Highlights outranks a tag, the tag outranks Starred and Archive.
    ListState both = tagged("news");
    both.showHighlights = true;
    EXPECT_EQ(currentTabName(both), "Highlights");
    // Highlights has to be off before the next check, or it would win again and hide how the tag
    // ranks against Archive.
    both.showHighlights = false;
    both.showArchive = true;
    EXPECT_EQ(currentTabName(both), "news");
}

TEST(ColumnRules, FooterTextByTabAndState)
{
    // Everything archived, one of them tagged.
    const QList<Article> archivedOnly = libraryOf({
        ArticleMaker("a1").archivedMinutesAgo(5).tags({"news"}).title("Harbour piece"),
        ArticleMaker("a2").archivedMinutesAgo(6),
    });
    // The references point at the articles inside the list, so the list has to outlive them.
    const ArticleRefs archivedRefs = refsTo(archivedOnly);
    const ArticleRefs oneTagged{archivedRefs.first()};
    const ArticleRefs none;

    QList<Article> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << ArticleMaker(QStringLiteral("r%1").arg(i)).words(2300).article();
    // Taken only after the loop has added the last article: growing `twelve` later could move the
    // articles and leave these references dangling.
    const ArticleRefs twelveRefs = refsTo(twelve);
    const ArticleRefs one = twelveRefs.mid(0, 1);
    // 2300 words at 230 wpm: 10 minutes each.
    const ArticleRefs two = twelveRefs.mid(0, 2);

    // Const, so that `marked[0]` below reads in place. On a list that can change, indexing may
    // detach it and move the articles whose addresses the groups keep.
    const QList<Article> marked = {withHighlights(ArticleMaker("h").article(), {{"a", 1, {}}, {"b", 2, {}}}),
                                   withHighlights(ArticleMaker("k").article(), {{"c", 3, {}}})};
    // Two highlights from the first article and one from the second make "3 highlights in 2
    // articles"; `oneInOne` takes the second article alone for the singular forms.
    const QList<HighlightGroup> threeInTwo{{&marked[0], marked[0].highlights}, {&marked[1], marked[1].highlights}};
    const QList<HighlightGroup> oneInOne{{&marked[1], marked[1].highlights}};
    const QList<HighlightGroup> noGroups;

    const QList<Article> runArticles = libraryOf({
        ArticleMaker("c1").progress(0.5),
        ArticleMaker("c2").progress(0.5).via("follow"),
        ArticleMaker("s1"),
        ArticleMaker("f1").via("follow"),
        ArticleMaker("f2").via("follow"),
    });
    const ArticleRefs rr = refsTo(runArticles);
    // The second article is begun and also followed, so it sits in the first run. The footer
    // expected for these runs, "2 saved · 3 following", counts it as followed: the first and third
    // articles are saved, the second, fourth and fifth followed. Adding up the sizes of the runs
    // would give 3 and 2 instead.
    const std::optional<Runs> runs = Runs{{rr[0], rr[1]}, {rr[2]}, {rr[3], rr[4]}};
    // No run here holds a followed article, so the footer falls back to the plain count, "5 to
    // read", which comes from `toRead` and not from the three articles in the runs.
    const std::optional<Runs> noFollow = Runs{{rr[0]}, {rr[2]}, {}};

    auto withQuery = [](ListState s, const char* q) { s.query = QString::fromUtf8(q); return s; };
    auto withBudget = [](ListState s, int b) { s.budget = b; return s; };

    struct Case {
        const char* name;
        FooterInputs in;
        QString text;
    };
    // The starting point of every footer case: `toRead` equals `unarchived` until a row sets it
    // apart, and `groups` points at an empty list. Rows that leave the width alone expect the full
    // budget text but the short "to read" text, so the default width has to lie from 272 to 369.
    auto in = [&](ListState state, const ArticleRefs* visible, qsizetype unarchived) {
        FooterInputs f;
        f.state = state;
        f.visible = visible;
        f.unarchived = unarchived;
        f.toRead = unarchived;
        f.groups = &noGroups;
        return f;
    };
    // Changes a copy and returns it, so a row can set a few values in place without touching
    // another row.
    auto with = [](FooterInputs f, auto change) { change(f); return f; };

    // Rows differ from a neighbour in as little as possible, so a failure points at one rule. Two
    // articles of 2300 words at 230 a minute give "20 mins"; one article at 2300 a minute gives "1
    // min", the singular. A search with no articles but one highlight still shows its counts, and
    // "Nothing matches" needs both to be zero and the search to have ended. The widths come in
    // pairs on either side of a limit: 271 and 272, 369 and 370.
    const Case cases[] = {
        {"empty library", in({}, &none, 0), "No articles saved yet"},
        // A search or a tag over an all-archived library counts what it lists.
        {"all archived, search lists one", in(withQuery({}, "harbour"), &oneTagged, 0), "1 article"},
        {"all archived, tag lists one", in(tagged("news"), &oneTagged, 0), "1 to read"},
        {"all archived, search of spaces is none", in(withQuery({}, "  \t"), &oneTagged, 0), "No articles saved yet"},
        {"search with highlights", with(in(withQuery({}, "x"), &two, 12), [&](FooterInputs& f) { f.groups = &threeInTwo; }),
         "2 articles · 3 highlights"},
        {"search, one highlight only", with(in(withQuery({}, "x"), &none, 12), [&](FooterInputs& f) { f.groups = &oneInOne; }),
         "0 articles · 1 highlight"},
        {"search matching nothing", in(withQuery({}, "x"), &none, 12), "Nothing matches"},
        {"search still looking", with(in(withQuery({}, "x"), &none, 12), [](FooterInputs& f) { f.searching = true; }),
         "Searching\u2026"},
        {"budget matching nothing", in(withBudget({}, 5), &none, 12), "Nothing under 5 minutes"},
        {"budget, full form", in(withBudget({}, 10), &two, 12), "Under 10 minutes · 2 articles · 20 mins"},
        {"budget, one minute total", with(in(withBudget({}, 10), &one, 12), [](FooterInputs& f) { f.wordsPerMinute = 2300; }),
         "Under 10 minutes · 1 article · 1 min"},
        {"budget, 272 wide is full", with(in(withBudget({}, 10), &one, 12), [](FooterInputs& f) { f.sidebarWidth = 272; }),
         "Under 10 minutes · 1 article · 10 mins"},
        {"budget, 271 wide is compact", with(in(withBudget({}, 10), &two, 12), [](FooterInputs& f) { f.sidebarWidth = 271; }),
         "Under 10 min · 2"},
        {"budget, titles only is compact", with(in(withBudget({}, 10), &two, 12), [](FooterInputs& f) { f.compactList = true; }),
         "Under 10 min · 2"},
        {"369 wide: short", with(in({}, &twelveRefs, 12), [](FooterInputs& f) { f.sidebarWidth = 369; }), "12 to read"},
        {"370 wide: long", with(in({}, &twelveRefs, 12), [](FooterInputs& f) { f.sidebarWidth = 370; }),
         "12 articles to read"},
        {"370 wide, one article", with(in({}, &one, 1), [](FooterInputs& f) { f.sidebarWidth = 370; }),
         "1 article to read"},
        {"an article read but not archived is not to read", with(in({}, &twelveRefs, 12), [](FooterInputs& f) { f.toRead = 11; }),
         "11 to read"},
        {"everything read: none to read, not an empty library",
         with(in({}, &twelveRefs, 12), [](FooterInputs& f) { f.toRead = 0; }), "0 to read"},
        {"runs with followers", with(in({}, &rr, 5), [&](FooterInputs& f) { f.runs = &runs; }), "2 saved · 3 following"},
        {"runs without followers", with(in({}, &rr, 5), [&](FooterInputs& f) { f.runs = &noFollow; }), "5 to read"},
        {"starred none", with(in(tab("Starred"), &none, 3), [](FooterInputs& f) { f.starred = 0; }), "0 starred"},
        {"starred one", with(in(tab("Starred"), &none, 3), [](FooterInputs& f) { f.starred = 1; }), "1 starred"},
        {"starred many, search ignored", with(in(withQuery(tab("Starred"), "zz"), &none, 3), [](FooterInputs& f) { f.starred = 4; }),
         "4 starred"},
        {"archive none, keep days", with(in(tab("Archive"), &none, 3), [](FooterInputs& f) { f.archiveKeepDays = 30; }),
         "Nothing archived yet · cleared after 30 days"},
        {"archive one, one day", with(in(tab("Archive"), &none, 3), [](FooterInputs& f) { f.archived = 1; f.archiveKeepDays = 1; }),
         "1 article archived · cleared after 1 days"},
        {"archive many", with(in(tab("Archive"), &none, 3), [](FooterInputs& f) { f.archived = 7; }), "7 articles archived"},
        {"highlights none", in(tab("Highlights"), &none, 3), "No highlights yet"},
        {"highlights one in one", with(in(tab("Highlights"), &none, 3), [&](FooterInputs& f) { f.groups = &oneInOne; }),
         "1 highlight in 1 article"},
        {"highlights three in two", with(in(tab("Highlights"), &none, 3), [&](FooterInputs& f) { f.groups = &threeInTwo; }),
         "3 highlights in 2 articles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(footerText(c.in), c.text);
    }
}

// Each call takes away the source that won before. The library's text wins although audio is being
// made, the audio text comes next, and with neither the footer text passed in comes back
// unchanged.
TEST(ColumnRules, TheStatusLineTakesTheLibrarysTextFirstThenAudio)
{
    EXPECT_EQ(statusLine(QStringLiteral("Importing 3 of 9…"), true, "5 to read"), "Importing 3 of 9…");
    EXPECT_EQ(statusLine(std::nullopt, true, "5 to read"), "Making audio…");
    EXPECT_EQ(statusLine(std::nullopt, false, "5 to read"), "5 to read");
    // Both conditions are needed: the Highlights tab with a count of 0 shows no button, and
    // neither does a count of 3 on another tab.
    EXPECT_TRUE(showsCopyAll(tab("Highlights"), 1));
    EXPECT_FALSE(showsCopyAll(tab("Highlights"), 0));
    EXPECT_FALSE(showsCopyAll(tab("Reading"), 3));
}

TEST(ColumnRules, TheEmptyStateShowsOnlyWhenNothingElseFillsTheList)
{
    using Line = EmptyState::Line;
    // An empty list with nothing else going on, which is when the empty state shows. The checks
    // below start from this and change one input at a time.
    auto in = [](ListState state) {
        EmptyStateInputs e;
        e.state = state;
        e.listEmpty = true;
        return e;
    };
    ListState searching;
    // The blanks around the letter are part of the case: a query padded like this still counts as
    // a search.
    searching.query = QStringLiteral(" q ");
    ListState budgeted;
    budgeted.budget = 10;
    ListState both = searching;
    both.budget = 10;
    // The Highlights tab has a message of its own; this state checks that a search typed there
    // replaces it with "Nothing matches." and the button.
    ListState highlightsSearch = tab("Highlights");
    highlightsSearch.query = QStringLiteral("q");
    struct Case {
        const char* name;
        EmptyStateInputs in;
        QString message;
        Line line;
        QString lineText;
    };
    // A tag and the Starred tab share Reading's words. A search or a budget outranks the tab's
    // message, and with both set the button offers to clear the search first, the order in which
    // clearNarrowing works.
    const Case cases[] = {
        {"reading", in({}), "No articles to read yet.", Line::hint, "Save a link with Ctrl+N, or paste one here."},
        {"tag", in(tagged("x")), "No articles to read yet.", Line::hint, "Save a link with Ctrl+N, or paste one here."},
        {"starred", in(tab("Starred")), "No articles to read yet.", Line::hint, "Save a link with Ctrl+N, or paste one here."},
        {"archive", in(tab("Archive")), "Finished articles come here. Nothing is deleted.", Line::none, ""},
        {"highlights", in(tab("Highlights")), "Passages you highlight in any article gather here.", Line::hint,
         "Select some text in an article and choose Highlight."},
        {"highlights searched", in(highlightsSearch), "Nothing matches.", Line::button, "Clear the search"},
        {"search", in(searching), "Nothing matches.", Line::button, "Clear the search"},
        {"budget", in(budgeted), "Nothing matches.", Line::button, "Show everything"},
        {"search and budget", in(both), "Nothing matches.", Line::button, "Clear the search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EmptyState> state = emptyState(c.in);
        // ASSERT and not EXPECT, because the lines below dereference the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(state);
        EXPECT_EQ(state->message, c.message);
        EXPECT_EQ(state->line, c.line);
        EXPECT_EQ(state->lineText, c.lineText);
    }
    // A search that has not looked through every article yet says nothing.
    EmptyStateInputs stillLooking = in(searching);
    stillLooking.searching = true;
    EXPECT_FALSE(emptyState(stillLooking));

    // Anything that fills the list's place keeps the empty state away, on any tab.
    for (const char* name : {"Reading", "Archive", "Starred", "Highlights"}) {
        SCOPED_TRACE(name);
        // Built anew before each flag is set. If `anyPending` stayed on, the checks after it would
        // pass without testing their own flag.
        EmptyStateInputs e = in(tab(name));
        e.anyPending = true;
        EXPECT_FALSE(emptyState(e));
        e = in(tab(name));
        e.adding = true;
        EXPECT_FALSE(emptyState(e));
        e = in(tab(name));
        e.dailyOffers = true;
        EXPECT_FALSE(emptyState(e));
        e = in(tab(name));
        e.listEmpty = false;
        EXPECT_FALSE(emptyState(e));
    }
}

// clearNarrowing changes its arguments in place and takes away one narrowing a call, so with a
// query and a budget it needs two calls to show everything.
TEST(ColumnRules, TheButtonClearsTheSearchThenTheBudget)
{
    QString query = QStringLiteral("  ");
    std::optional<int> budget = 10;
    // Spaces are no search, yet the typed text is what the first press clears.
    clearNarrowing(query, budget);
    EXPECT_EQ(query, "");
    EXPECT_EQ(budget, 10);
    // The query is empty by now, so the same call goes on to the budget.
    clearNarrowing(query, budget);
    EXPECT_EQ(budget, std::nullopt);
}

TEST(ColumnRules, FoldAllAndUnfoldAllTouchOnlyTheShownPublications)
{
    // `closed`, `folded` and `unfolded` are texts with one publication name a line. `folded` and
    // `unfolded` are each worked out from `closed`, not one from the other.
    struct Case {
        const char* name;
        QString closed;
        QStringList shown;
        QString folded;
        QString unfolded;
    };
    // A name folded here is added in lower case, once, and blank lines drop out. With
    // "gone\nalpha" and Alpha shown, folding adds nothing as "alpha" is there already, and
    // unfolding takes out that line alone, so "gone" keeps its state while it is off the list. The
    // result is sorted even when nothing is shown: "b\na" comes back as "a\nb".
    const Case cases[] = {
        {"nothing folded yet", "", {"The Gazette", "Alpha"}, "alpha\nthe gazette", ""},
        // A hand-written upper-case line stays as written and sorts first.
        {"hand-written lines", "Zeta Weekly\n\nbeta", {"Alpha"}, "Zeta Weekly\nalpha\nbeta", "Zeta Weekly\nbeta"},
        {"folded earlier, not shown now", "gone\nalpha", {"Alpha"}, "alpha\ngone", "gone"},
        {"nothing shown", "b\na", {}, "a\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldedAll(c.closed, c.shown), c.folded);
        EXPECT_EQ(unfoldedAll(c.closed, c.shown), c.unfolded);
    }
    const QList<Article> library = libraryOf({ArticleMaker("a")});
    // The second group has no articles and its name still counts as foldable; the names keep the
    // order of the groups.
    const QList<PublicationGroup> groups{{"The Gazette", refsTo(library)}, {"PDFs", {}}};
    EXPECT_EQ(foldablePublicationNames(groups), (QStringList{"The Gazette", "PDFs"}));
}

TEST(ColumnRules, HighlightTextsAndTheRemovalFilter)
{
    // Not const, as its site and address change further down. `groups` points at this same
    // article, so the combined text is checked before those changes.
    Article a = ArticleMaker("a").title("Harbour Lights").url("https://www.example.com/a?x=1").article();
    const QList<Highlight> highlights{{"First\nline", 1, {}}, {"Second", 2, QStringLiteral("a note")}};
    // A break inside a passage becomes a space, passages stand a blank line apart, and the second
    // highlight's note is left out of the text.
    EXPECT_EQ(highlightsPlainText(a, highlights),
              "Harbour Lights\nhttps://www.example.com/a?x=1\n\n“First line”\n\n“Second”");
    Article b = ArticleMaker("b").title("Other").url("https://example.org/b").article();
    // The "\r\n" in the middle must become one space, not two. Between two articles the combined
    // text leaves two blank lines, where passages have one.
    const QList<HighlightGroup> groups{{&a, highlights.mid(0, 1)}, {&b, {{"Third\r\nbit", 3, {}}}}};
    EXPECT_EQ(allHighlightsText(groups), "Harbour Lights\nhttps://www.example.com/a?x=1\n\n“First line”"
                                         "\n\n\nOther\nhttps://example.org/b\n\n“Third bit”");

    // Site text: the site, else the host without "www.", else nothing.
    EXPECT_EQ(highlightDetails(a, 1), "example.com · 1 highlight");
    a.site = QStringLiteral("Harbour");
    EXPECT_EQ(highlightDetails(a, 2), "Harbour · 2 highlights");
    a.site = QString();
    // An address of this kind has a path but no host, so with the site gone too there is nothing
    // to put before the separator.
    a.url = QUrl(QStringLiteral("quillmar-file:Originals/a.pdf"));
    EXPECT_EQ(highlightDetails(a, 3), " · 3 highlights");

    const Highlight twin{"Same", 4, {}};
    // Each entry that stays differs from the twin in one part only: the note, the number or the
    // text. The first and fourth go, and the other three keep their order.
    const QList<Highlight> stored{twin, {"Same", 4, QStringLiteral("")}, {"Same", 5, {}}, twin, {"Other", 4, {}}};
    // Both twins go (two absent notes are equal); an empty note or another number stays.
    EXPECT_EQ(withoutHighlight(stored, twin),
              (QList<Highlight>{{"Same", 4, QStringLiteral("")}, {"Same", 5, {}}, {"Other", 4, {}}}));
}

TEST(ColumnRules, TheHighlightsHintComesUpForOrdinaryArticlesOnly)
{
    // Gives each article one highlight, so that the site and the address alone decide the result;
    // the last row goes without it to show that a highlight is needed.
    auto marked = [](ArticleMaker maker) { return withHighlights(maker.article(), {{"passage", 1, {}}}); };
    struct Case {
        const char* name;
        Article article;
        bool raises;
    };
    // The two book sites are left out only when the site's name and the host agree. A subdomain
    // such as "share.libbyapp.com" counts, while "notlibbyapp.com" merely ends in the same letters
    // and does not. The last site left out goes by its name alone, with letter case counting.
    const Case cases[] = {
        {"web article", marked(ArticleMaker("w").site("Harbour")), true},
        {"no site", marked(ArticleMaker("n")), true},
        {"Kindle book", marked(ArticleMaker("k").site("Kindle").url("https://read.amazon.com/notebook")), false},
        {"Kindle site elsewhere", marked(ArticleMaker("ke").site("Kindle").url("https://kindle.example.org/x")), true},
        {"Kindle site without host", marked(ArticleMaker("kh").site("Kindle").url("quillmar-file:k.md")), true},
        {"Libby book", marked(ArticleMaker("l").site("Libby").url("https://share.libbyapp.com/title/1")), false},
        {"Libby look-alike", marked(ArticleMaker("ll").site("Libby").url("https://notlibbyapp.com/x")), true},
        {"the product's own", marked(ArticleMaker("q").site("Quillmar")), false},
        {"site differs in case", marked(ArticleMaker("qc").site("quillmar")), true},
        {"no highlights", ArticleMaker("e").site("Harbour").article(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisesHighlightsHint(c.article), c.raises);
    }
    // One article that raises the hint is enough, even behind one that does not. The articles are
    // picked from `cases` by position, so a row put in above them changes what is tested here.
    const QList<Article> library{cases[2].article, cases[0].article};
    EXPECT_TRUE(highlightsHintShows(library, false, false));
    EXPECT_FALSE(highlightsHintShows(library, true, false));
    EXPECT_FALSE(highlightsHintShows(library, false, true));
    // Both flags are off, so it is the two book articles alone that keep the hint away.
    EXPECT_FALSE(highlightsHintShows({cases[2].article, cases[5].article}, false, false));
}
