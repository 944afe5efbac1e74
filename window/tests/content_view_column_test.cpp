/*
 * Drives a ContentView over a real Library in a temporary folder and checks what the list column
 * shows: tabs, tags, empty states, footer, folding and highlights. View calls write to the
 * WindowState or to the settings, and the tests read the results back through f() or the setting
 * getters. Copied text and the library's status pass through callbacks into the fixture's own
 * fields. The stored defaults are reset before anything is built, so no test starts with another's
 * settings.
 */
#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/tab_handlers.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;

namespace {

// A higher minutesAgo means an older article: 1 gives 08:59 UTC, 2 gives 08:58. The times are
// fixed, so the list order never depends on the real clock.
Article article(const QString& id, int minutesAgo, const QString& site = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    // Without a site the field keeps Article's own default instead of being set to an empty
    // string.
    if (!site.isEmpty())
        a.site = site;
    a.wordCount = 500;
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

class ColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        state = std::make_unique<WindowState>(library.get());
        tabs = std::make_unique<TabHandlers>(*state);
        ContentView::Services services;
        services.copyText = [this](const QString& text) { copied.append(text); };
        // Asked again for each status line, so a test can change status after the view is built.
        services.libraryStatus = [this] { return status; };
        view = std::make_unique<ContentView>(*state, library.get(), std::move(services));
    }

    const WindowFields& f() const { return state->fields(); }
    // Returns a copy and dereferences unchecked: the id must be in the library, and later library
    // changes don't show in a copy taken earlier.
    const Article stored(const QString& id) const { return *library->article(id); }

    // Members are destroyed in reverse order, so the view goes before the state and library it
    // points to, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    std::unique_ptr<TabHandlers> tabs;
    std::unique_ptr<ContentView> view;
    QStringList copied;
    std::optional<QString> status;
};

} // namespace

TEST_F(ColumnTest, ChoosingATagOnTheArchiveTabLeavesItAndClearsTheSelection)
{
    Article a = article("a", 1);
    a.tags = {"news"};
    a.archivedAt = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);
    library->add(a);
    library->add(article("b", 2));
    view->showTab("Archive");
    // Selects an article that also carries the tag, so an empty selection afterwards comes from
    // chooseTag and not from the article dropping out of the list.
    state->update([](WindowFields& fields) { fields.selection = QStringLiteral("a"); });

    view->chooseTag("news");
    EXPECT_FALSE(f().showArchive || f().showStarred || f().showHighlights);
    EXPECT_EQ(f().tagged, "news");
    EXPECT_EQ(f().selection, std::nullopt);
    EXPECT_EQ(view->currentTabName(), "news");
    // The tag lists archived articles too, and the footer counts them.
    EXPECT_EQ(view->footerText(), "1 to read");
    EXPECT_EQ(view->tagNames(), QStringList{"news"});

    view->showTab("Reading");
    EXPECT_EQ(f().tagged, std::nullopt);
    EXPECT_EQ(view->currentTabName(), "Reading");
}

TEST_F(ColumnTest, TheEmptyStatesButtonPressedTwiceClearsTheSearchThenTheBudget)
{
    library->add(article("a", 1));
    // Both narrowings hide the article at once; each clearNarrowing lifts one, the search before
    // the budget.
    state->update([](WindowFields& fields) {
        fields.query = QStringLiteral("nowhere");
        fields.budget = 1;
    });
    ASSERT_TRUE(view->emptyState());
    EXPECT_EQ(view->emptyState()->lineText, "Clear the search");
    view->clearNarrowing();
    EXPECT_EQ(f().query, "");
    ASSERT_TRUE(view->emptyState()); // 500 words are over a minute
    EXPECT_EQ(view->emptyState()->lineText, "Show everything");
    EXPECT_EQ(view->footerText(), "Nothing under 1 minutes");
    view->clearNarrowing();
    EXPECT_EQ(f().budget, std::nullopt);
    EXPECT_FALSE(view->emptyState());

    // The library's work takes the status line over the counts.
    EXPECT_EQ(view->statusLine(), "1 to read");
    status = QStringLiteral("Saving an article…");
    EXPECT_EQ(view->statusLine(), "Saving an article…");
}

TEST_F(ColumnTest, FoldAllFoldsTheShownPublicationsAndTheDailyShelfInsideTheFoldAnimation)
{
    library->add(article("a", 1, "The Gazette"));
    library->add(article("b", 2, "Alpha"));
    setting::groupByPublication.set(true);
    // A closed publication with no article in the list: folding must keep it and unfolding must
    // not open it.
    setting::closedPublications.set(QStringLiteral("Hand Written"));
    QSignalSpy motions(view.get(), &ContentView::motion);

    view->foldAll();
    // Names are stored one per line; the added ones are in lower case, with alpha first although
    // the Gazette article is newer.
    EXPECT_EQ(setting::closedPublications.get(), "Hand Written\nalpha\nthe gazette");
    EXPECT_TRUE(setting::dailyFolded.get());
    view->unfoldAll();
    EXPECT_EQ(setting::closedPublications.get(), "Hand Written");
    EXPECT_FALSE(setting::dailyFolded.get());
    EXPECT_EQ(motions.size(), 2);
}

TEST_F(ColumnTest, HighlightRowsOpenCopyShareAndRemove)
{
    const Highlight twin{"Same\npassage", 1, {}};
    library->add(article("a", 1, "Harbour"));
    library->setHighlights("a", {twin, {"Other", 2, QStringLiteral("note")}, twin});
    const Article a = stored("a");

    QStringList order;
    QObject::connect(state.get(), &WindowState::changed, [&] {
        // Records both fields at each change. The passage is set one change before the selection,
        // so whoever reacts to the new selection already finds where to jump.
        order << QStringLiteral("%1/%2").arg(f().jumpTo.value_or("-"), f().selection.value_or("-"));
    });
    view->openHighlight(twin, a);
    EXPECT_EQ(order, (QStringList{"Same\npassage/-", "Same\npassage/a"}));
    // Both twins are the current passage.
    EXPECT_TRUE(view->isHighlightOn(a, a.highlights[0]));
    EXPECT_TRUE(view->isHighlightOn(a, a.highlights[2]));
    EXPECT_FALSE(view->isHighlightOn(a, a.highlights[1]));

    view->copyHighlight(twin);
    view->shareHighlight(twin, a);
    ASSERT_TRUE(f().sharing);
    // Sharing turns the line break into a space, while copying a single highlight keeps it.
    EXPECT_EQ(f().sharing->text, "Same passage");
    EXPECT_EQ(f().sharing->site, "Harbour");
    view->showTab("Highlights");
    view->copyAllHighlights();
    // Copying all puts title and address first, then each passage in quotes on one line, twins
    // included and notes left out.
    EXPECT_EQ(copied, (QStringList{"Same\npassage",
                                   "Title of a\nhttps://example.com/a\n\n“Same passage”\n\n“Other”\n\n“Same passage”"}));
    EXPECT_EQ(view->footerText(), "3 highlights in 1 article");
    EXPECT_TRUE(view->showsCopyAll());

    // Highlights are matched by value, so one call removes both twins.
    view->removeHighlight(twin, a);
    EXPECT_EQ(stored("a").highlights, (QList<Highlight>{{"Other", 2, QStringLiteral("note")}}));
}

TEST_F(ColumnTest, OpeningTheHighlightsTabHidesTheHintForGood)
{
    Article book = article("k", 2, "Kindle");
    book.url = QUrl(QStringLiteral("https://read.amazon.com/notebook"));
    library->add(book);
    library->setHighlights("k", {{"from a book", 1, {}}});
    // Highlights of an imported book alone don't bring up the hint; those of an ordinary article
    // do.
    EXPECT_FALSE(view->highlightsHintShows());
    library->add(article("a", 1));
    library->setHighlights("a", {{"passage", 1, {}}});
    EXPECT_TRUE(view->highlightsHintShows());
    EXPECT_EQ(view->tabNames(), (QStringList{"Reading", "Highlights", "Archive"}));

    view->showTab("Highlights");
    // Leaves the tab again, so the hint is seen to stay away even when Highlights isn't open.
    view->showTab("Reading");
    EXPECT_FALSE(view->highlightsHintShows());

    // Forgetting the stored defaults brings the hint back, which shows that its dismissal is kept
    // there.
    Defaults::shared().resetForTesting();
    EXPECT_TRUE(view->highlightsHintShows());
    view->showHighlightsFromHint();
    EXPECT_TRUE(f().showHighlights);
    EXPECT_FALSE(view->highlightsHintShows());
}
