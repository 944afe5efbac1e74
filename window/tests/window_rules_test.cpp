/*
 * Checks the sidebar width, tool bar and shared quote rules as plain functions, then tab switching
 * over a real Library in a temporary folder. In the second part a call on WindowEvents, or a
 * selection made directly, changes the fields of WindowState, and the tests read the outcome
 * there, in Defaults and in the library. Defaults is shared by the whole process, so the fixture
 * resets it before it builds anything.
 */
#include "platform/defaults.h"
#include "store/library.h"
#include "window/tab_handlers.h"
#include "window/window_events.h"
#include "window/window_rules.h"
#include "window/window_services.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

TEST(SidebarDivider, DraggingStopsAtTheColumnsLimitsAndStartsFromTheWidthReached)
{
    struct Case {
        double start, travel, width;
    };
    // The width is start plus travel, held between 200 and 460: 310 - 500 would be -190 and gives
    // 200, 310 + 500 gives 460, and 310 + 20 stays 330.
    for (const Case& c : {Case{310, -500, 200}, Case{310, 500, 460}, Case{310, 20, 330}, Case{200, -1, 200},
                          Case{460, 0.5, 460}, Case{250, -50, 200}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.start).arg(c.travel).toStdString());
        EXPECT_EQ(draggedSidebarWidth(c.start, c.travel), c.width);
    }
    // A second drag starts from where the first one stopped.
    const double reached = draggedSidebarWidth(310, -500);
    // 200 + 30 gives 230. Had the first drag handed on its unlimited -190, the result would be
    // -160, held at 200, and the divider would seem stuck.
    EXPECT_EQ(draggedSidebarWidth(reached, 30), 230);
}

TEST(ChromeRule, TheToolBarsFadeOnlyWhileNothingNeedsThem)
{
    // With these inputs the bars may go. Each check below flips one field of a copy, so a failure
    // names the single condition that was lost.
    const ChromeInputs away{true, true, false, false, true};
    EXPECT_TRUE(chromeAwayRule(away));
    // Works on a copy, so no change carries over into the next check.
    auto with = [&](auto change) {
        ChromeInputs in = away;
        change(in);
        return chromeAwayRule(in);
    };
    EXPECT_FALSE(with([](ChromeInputs& in) { in.chromeAway = false; }));
    EXPECT_FALSE(with([](ChromeInputs& in) { in.savedArticleOpen = false; })); // a preview, or nothing
    EXPECT_FALSE(with([](ChromeInputs& in) { in.showingText = true; }));
    EXPECT_FALSE(with([](ChromeInputs& in) { in.showingListen = true; }));
    EXPECT_FALSE(with([](ChromeInputs& in) { in.speakerIdle = false; }));
}

TEST(SharedQuote, LineFeedsBecomeSpacesAndTheSiteFallsBackToTheHost)
{
    Article a;
    a.title = QStringLiteral("Title");
    a.url = QUrl(QStringLiteral("https://www.example.com/a"));
    a.byline = QStringLiteral("By");
    SharedQuote q = sharedQuote(a, QStringLiteral("one\ntwo"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_EQ(q.text, QStringLiteral("one two"));
    EXPECT_EQ(q.site, QStringLiteral("example.com"));
    EXPECT_EQ(q.before, QStringLiteral("b"));
    a.site = QStringLiteral("");
    a.url = QUrl(QStringLiteral("https://news.www.example.com/a"));
    EXPECT_EQ(sharedQuote(a, {}, {}, {}).site, QStringLiteral("news.www.example.com"));
    a.site = QStringLiteral("The Site");
    EXPECT_EQ(sharedQuote(a, {}, {}, {}).site, QStringLiteral("The Site"));
}

// ---- Tab handlers and the events that switch tabs ----

class ImmediateTimers final : public Timers {
public:
    QList<std::function<void()>> runs;
    // Ignores the delay and keeps the callback in runs without calling it. A test that needs the
    // delayed work has to call the entry itself.
    void after(int, std::function<void()> run) override { runs.append(std::move(run)); }
};

class TabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that settings left by an earlier test are gone before the state and the
        // events are built.
        Defaults::shared().resetForTesting();
        library = std::make_unique<Library>(dir.path());
        for (const char* id : {"a", "b"}) {
            Article article;
            article.id = QString::fromLatin1(id);
            article.title = article.id;
            article.url = QUrl(QStringLiteral("https://example.com/") + article.id);
            article.savedAt = QDateTime::currentDateTime();
            library->add(article);
        }
        state = std::make_unique<WindowState>(library.get());
        tabs = std::make_unique<TabHandlers>(*state);
        WindowEvents::Services services;
        services.timers = &timers;
        // Stands in for saving a link: it records the address and answers article b whatever the
        // address was, so b must be in the library. It awaits nothing, so the task is already
        // finished when the call returns and tests can check right after openURL.
        services.saveLink = [this](QUrl address) -> QCoro::Task<std::optional<Article>> {
            saved.append(address);
            co_return library->article(QStringLiteral("b"));
        };
        events = std::make_unique<WindowEvents>(*state, library.get(), speaker, services);
    }
    void select(const QString& id)
    {
        state->update([&](WindowFields& f) { f.selection = id; });
    }
    const WindowFields& f() const { return state->fields(); }

    // Members are destroyed from the last to the first. Keep this order: the events go before the
    // speaker, timers, state and library they were given, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    std::unique_ptr<WindowState> state;
    std::unique_ptr<TabHandlers> tabs;
    ImmediateTimers timers;
    Speaker speaker;
    std::unique_ptr<WindowEvents> events;
    QList<QUrl> saved;
};

TEST_F(TabsTest, ArchiveAndStarredSwitchesClearTheSelectionHighlightsDoesNot)
{
    select("a");
    events->showTab(QStringLiteral("Archive"));
    EXPECT_EQ(f().selection, std::nullopt);
    // The Archive tab is also kept as a setting, which has to follow the switch in both
    // directions; going to Starred turns it off again below.
    EXPECT_TRUE(setting::archiveShowing.get());
    select("a");
    events->showTab(QStringLiteral("Starred"));
    EXPECT_EQ(f().selection, std::nullopt);
    EXPECT_FALSE(setting::archiveShowing.get());

    events->showTab(QStringLiteral("Reading")); // leaving Starred clears it too
    EXPECT_EQ(f().selection, std::nullopt);
    select("a");
    // A pending jump must survive the way into Highlights but not the way out: Reading clears
    // jumpTo while the selection stays.
    state->update([](WindowFields& f) { f.jumpTo = QStringLiteral("passage"); });
    events->showTab(QStringLiteral("Highlights"));
    EXPECT_EQ(f().selection, QStringLiteral("a"));
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("highlightsOpened")));
    EXPECT_EQ(f().jumpTo, QStringLiteral("passage"));
    events->showTab(QStringLiteral("Reading"));
    EXPECT_EQ(f().selection, QStringLiteral("a"));
    EXPECT_EQ(f().jumpTo, std::nullopt);
}

// Each caller switches the tab and then selects: the selection survives.
TEST_F(TabsTest, SelectionsMadeRightAfterATabSwitchSurvive)
{
    // Read-latest from the Archive tab.
    events->showTab(QStringLiteral("Archive"));
    Defaults::shared().setValue(QStringLiteral("readOnOpen"), QStringLiteral("a"));
    // Without an id the call takes the one stored under readOnOpen, and removes the key once the
    // article has been opened.
    events->openReadOnOpen(std::nullopt);
    EXPECT_FALSE(f().showArchive);
    EXPECT_EQ(f().selection, QStringLiteral("a"));
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("readOnOpen")));

    // A save link handed to the application, from the Starred tab.
    events->showTab(QStringLiteral("Starred"));
    events->openURL(QStringLiteral("quillmar://save?u=https%3A%2F%2Fexample.com%2Fb"));
    EXPECT_FALSE(f().showStarred);
    EXPECT_EQ(saved, QList<QUrl>{QUrl(QStringLiteral("https://example.com/b"))});
    EXPECT_EQ(f().selection, QStringLiteral("b"));
}

TEST_F(TabsTest, ReadLatestForAnUnknownArticleChangesNothing)
{
    events->showTab(QStringLiteral("Archive"));
    events->openReadOnOpen(QStringLiteral("missing"));
    EXPECT_TRUE(f().showArchive);
    // The same with a stored id: as no such article is found, the key is left in place and not
    // used up.
    Defaults::shared().setValue(QStringLiteral("readOnOpen"), QStringLiteral("missing"));
    events->openReadOnOpen(std::nullopt);
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("readOnOpen")), QStringLiteral("missing"));
}

TEST_F(TabsTest, SelectingWritesLastOpenExceptForPreviews)
{
    select("a");
    EXPECT_EQ(setting::lastOpen.get(), QStringLiteral("a"));
    select("preview-x");
    EXPECT_EQ(setting::lastOpen.get(), QStringLiteral("a"));
}

TEST_F(TabsTest, BecomingActiveDeselectsAnArticleAboutToGoToTheBin)
{
    Article old;
    old.id = QStringLiteral("old");
    old.title = old.id;
    old.url = QUrl(QStringLiteral("https://example.com/old"));
    old.savedAt = QDateTime::currentDateTime().addDays(-20);
    // Archived 8 days ago: past the limit of 7 days set further down, but untouched while the
    // limit is 0, which turns the clearing off.
    old.archivedAt = QDateTime::currentDateTime().addDays(-8);
    library->add(old);
    select("old");
    events->becameActive(); // archiveKeepDays 0: nothing runs
    EXPECT_EQ(f().selection, QStringLiteral("old"));
    Defaults::shared().setValue(QStringLiteral("archiveKeepDays"), 7);
    events->becameActive();
    // The selection has to go along with the article, or it would name one that library->article
    // no longer finds.
    EXPECT_EQ(f().selection, std::nullopt);
    EXPECT_FALSE(library->article(QStringLiteral("old")));
}

} // namespace
