/*
 * Checks WindowState without a window on screen: its starting values, when it announces a change,
 * and how its fields shape the list. Settings are written to the shared Defaults and fields
 * through update; both ways lead to the changed signal, which a QSignalSpy counts. Fields such as
 * showArchive and query then decide what listOrder gives. The fixture resets Defaults before each
 * test, because the starting values are read from there.
 */
#include "platform/defaults.h"
#include "window/list_scale_rule.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmar;
namespace {

Article article(const QString& id, const QString& title, int minutesAgo)
{
    Article a;
    a.id = id;
    a.title = title;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.wordCount = 500;
    // Counts back from a fixed moment in UTC, so the order never depends on the clock or time
    // zone: 3 minutes ago is 08:57, and a larger number means an older article.
    a.savedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return a;
}

class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
};

} // namespace

TEST_F(WindowStateTest, ANewWindowWithNoSettingsStartsPlain)
{
    WindowState window;
    const WindowFields& f = window.fields();
    EXPECT_EQ(setting::sidebarWidth.get(), 310.0);
    EXPECT_TRUE(setting::showSidebar.get());
    EXPECT_EQ(setting::readerSize.get(), 17.0);
    // Reading has no flag of its own; it is the tab shown when these three are all false.
    EXPECT_FALSE(f.showArchive || f.showStarred || f.showHighlights) << "the Reading tab";
    EXPECT_TRUE(f.query.isEmpty());
    EXPECT_FALSE(f.finding);
    EXPECT_FALSE(f.budget);
    EXPECT_FALSE(f.selection);
    EXPECT_EQ(f.section, -1);
    EXPECT_EQ(f.listScale, 1.0);
    EXPECT_FALSE(WindowState::useFolders);
    EXPECT_TRUE(f.headings.isEmpty());
    EXPECT_FALSE(f.sharing || f.signingIn || f.folderFor);

    struct Default {
        const char* key;
        QVariant value;
    };
    const Default defaults[] = {
        {"arrivedKeepDays", setting::arrivedKeepDays.get()}, {"voiceEngine", setting::voiceEngine.get()},
        {"appearance", setting::appearance.get()},           {"archiveKeepDays", setting::archiveKeepDays.get()},
        {"look", setting::look.get()},                       {"accent", setting::accent.get()},
        {"readingMode", setting::readingMode.get()},         {"wordsPerMinute", setting::wordsPerMinute.get()},
        {"lastOpen", setting::lastOpen.get()},               {"groupByPublication", setting::groupByPublication.get()},
    };
    // Matched with the table above by position: the third value, system, belongs to appearance. A
    // setting added there needs its value at the same place here, since the loop runs over the
    // length of the first table.
    const QVariant expected[] = {14, "quillmar", "system", 0, "paper", "seal", "scroll", 230.0, "", false};
    for (size_t i = 0; i < std::size(defaults); ++i)
        EXPECT_EQ(defaults[i].value, expected[i]) << defaults[i].key;
}

TEST_F(WindowStateTest, ListScaleFollowsTheSidebarSize)
{
    // Only 1 and 3 change the scale. The middle size 2, no size at all and numbers outside the
    // range, such as 0 and 7, all give 1.0.
    const std::pair<std::optional<qint64>, double> cases[] = {
        {1, 0.88}, {3, 1.15}, {2, 1.0}, {0, 1.0}, {std::nullopt, 1.0}, {7, 1.0}};
    for (const auto& [mode, scale] : cases)
        EXPECT_EQ(listScaleForSizeMode(mode), scale) << mode.value_or(-1);
    EXPECT_EQ(systemListScale(), 1.0) << "no sidebar size on this system";
}

TEST_F(WindowStateTest, SettingsChangedElsewhereShowAtOnce)
{
    WindowState window;
    QSignalSpy changed(&window, &WindowState::changed);
    // Written straight to Defaults, as another part of the program would do it. No event loop runs
    // before the count is read, so the announcement has to come during the write.
    Defaults::shared().setValue("sidebarWidth", 400.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(setting::sidebarWidth.get(), 400.0);
    Defaults::shared().setValue("showSidebar", false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(setting::showSidebar.get());
    Defaults::shared().setValue("someoneElsesKey", 1);
    EXPECT_EQ(changed.count(), 2) << "keys of other parts are not the window's";
}

TEST_F(WindowStateTest, FieldChangesReachTheList)
{
    WindowState window;
    Article a = article("a", "Apple", 1);
    Article b = article("b", "Berry", 2);
    b.via = QStringLiteral("follow");
    Article c = article("c", "Cherry", 3);
    // Being archived keeps c off the Reading tab and makes it the one article listed when
    // showArchive is set.
    c.archivedAt = c.savedAt.addSecs(60);
    window.list().setArticles({a, b, c}, {});
    QSignalSpy changed(&window, &WindowState::changed);
    EXPECT_EQ(idsOf(window.list().listOrder()), QStringList({"a", "b"}));

    window.update([](WindowFields& f) { f.showArchive = true; });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(idsOf(window.list().listOrder()), QStringList({"c"}));

    // Setting a field to the value it already has must stay silent; the count remains 1.
    window.update([](WindowFields& f) { f.showArchive = true; });
    EXPECT_EQ(changed.count(), 1) << "no change, no announcement";

    // Both fields change in one update. The letters rr occur in Berry and Cherry, and c is found
    // although it is archived and showArchive is off: a search reaches past the tab.
    window.update([](WindowFields& f) {
        f.showArchive = false;
        f.query = "rr";
    });
    EXPECT_EQ(idsOf(window.list().listOrder()), QStringList({"b", "c"}));

    // The search has to be cleared first, so that the order below shows the effect of the fold
    // alone.
    window.update([](WindowFields& f) { f.query.clear(); });
    // Folding is stored as a setting and not as a field. The run is named after the via value of
    // b, and a second call with the same name unfolds it.
    window.toggleRun("follow");
    EXPECT_EQ(setting::foldedRuns.get(), "follow");
    EXPECT_EQ(idsOf(window.list().listOrder()), QStringList({"a"})) << "the folded run is left out";
    window.toggleRun("follow");
    EXPECT_EQ(setting::foldedRuns.get(), "");
}

TEST_F(WindowStateTest, OpeningTheSearchRowFoldsTheLibraryAhead)
{
    WindowState window;
    window.list().setArticles({article("a", "Apple", 1)}, {});
    EXPECT_FALSE(window.list().isSearchPrepared());
    window.update([](WindowFields& f) { f.finding = true; });
    // The preparation is not finished when update returns, so events are processed in slices of at
    // most 50 ms until it is done or 10 seconds have passed. The check after the loop tells the
    // two endings apart.
    QDeadlineTimer deadline(10000);
    while (!window.list().isSearchPrepared() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(window.list().isSearchPrepared());
}
