/*
 * Drives the list column and the list options menu through real actions and buttons, and checks
 * what arrives in the window state, the settings and the rows. In the first test a state over a
 * temporary library feeds the content view and the column; each click changes the state, whose
 * changed signal refreshes the widgets before the next check. The second test has no library and
 * builds the menu anew for each look at it. Both reset the shared defaults first, because those
 * outlast a single test.
 */
#include "list/views/list_tabs.h"
#include "list/views/tag_row.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/tab_handlers.h"
#include "window/views/column_menus.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

Article article(const QString& id, int minutesAgo, const QStringList& tags, bool archived)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Title of ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.wordCount = 500;
    a.savedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    a.tags = tags;
    // Archiving comes 30 seconds after saving, so the order is the same by either date: saved 1
    // and 2 minutes ago means archived 30 and 90 seconds ago.
    if (archived)
        a.archivedAt = a.savedAt.addSecs(30);
    return a;
}

QStringList articleKeys(const ListView& list)
{
    QStringList keys;
    for (const ListRow& row : list.rows()) {
        if (row.kind == ListRowKind::article)
            keys << row.key();
    }
    return keys;
}

} // namespace

TEST(ListColumn, ChoosingATagFromTheTagsMenuOnTheArchiveTab)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(article("kept", 1, {"news"}, true));
    library.add(article("old", 2, {}, true));
    library.add(article("fresh", 3, {"news", "tech"}, false));
    WindowState state(&library);
    TabHandlers tabs(state);
    ContentView content(state, &library, {});
    ListColumn column(state, content);
    column.list()->setAnimated(false);
    column.resize(310, 600);
    // The test never refreshes by hand, so each check of the rows after a change relies on this
    // connection.
    QObject::connect(&state, &WindowState::changed, &column, [&] {
        column.list()->refresh();
        column.refresh();
    });
    column.show();

    content.showTab(QStringLiteral("Archive"));
    state.update([](WindowFields& f) { f.selection = QStringLiteral("kept"); });
    ASSERT_EQ(articleKeys(*column.list()), (QStringList{"kept", "old"}));
    QToolButton* tagsButton = column.tabs()->tagsButton();
    ASSERT_TRUE(tagsButton->isVisible());
    EXPECT_EQ(tagsButton->popupMode(), QToolButton::InstantPopup);

    // Most used first.
    QList<QAction*> items = column.tabs()->tagsMenu()->actions();
    // Counted over the whole library, news has two articles (kept and fresh) and tech has one. The
    // Archive tab alone would give news one and tech none.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "news");
    EXPECT_EQ(items[1]->text(), "tech");
    items[0]->trigger();

    EXPECT_FALSE(state.fields().showArchive);
    EXPECT_EQ(state.fields().tagged, "news");
    // The selected article carries the chosen tag and stays in the list, so the selection is
    // cleared by the change of view, not by losing its row.
    EXPECT_EQ(state.fields().selection, std::nullopt);
    EXPECT_TRUE(column.tagRow()->isVisible());
    // The tagged articles of the whole library, archived ones too.
    EXPECT_EQ(articleKeys(*column.list()), (QStringList{"kept", "fresh"}));

    // Back leads to the unarchived list and not to the Archive tab the tag was chosen from, so
    // only the one unarchived article is left.
    column.tagRow()->backButton()->click();
    EXPECT_EQ(state.fields().tagged, std::nullopt);
    EXPECT_FALSE(state.fields().showArchive);
    EXPECT_FALSE(column.tagRow()->isVisible());
    EXPECT_EQ(articleKeys(*column.list()), QStringList{"fresh"});
}

TEST(ListColumn, TheListOptionsMenuBindsItsSettingsAndIsEmptyOnTheHighlightsTab)
{
    Defaults::shared().resetForTesting();
    WindowState state;
    ContentView content(state, nullptr, {});
    // Fills a new menu on each call, because the items depend on the settings and the tab of that
    // moment. Checkable items get a mark after their text; plain commands such as Fold All get
    // none.
    auto titles = [&] {
        QMenu menu;
        listOptionsMenu(menu, content, state);
        QStringList out;
        for (QAction* action : menu.actions())
            out << action->text() + (action->isCheckable() ? (action->isChecked() ? "[x]" : "[ ]") : "");
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"One List[ ]", "By Publication[ ]", "Titles Only[ ]"}));

    {
        QMenu menu;
        listOptionsMenu(menu, content, state);
        menu.actions()[1]->trigger(); // By Publication
    }
    EXPECT_TRUE(setting::groupByPublication.get());
    // Grouping puts two commands at places 2 and 3, so Titles Only moves from 2 to 4 and the index
    // used below means Unfold All.
    EXPECT_EQ(titles(), (QStringList{"One List[ ]", "By Publication[x]", "Fold All", "Unfold All", "Titles Only[ ]"}));

    setting::dailyFolded.set(true);
    {
        QMenu menu;
        listOptionsMenu(menu, content, state);
        menu.actions()[3]->trigger(); // Unfold All, with nothing folded
    }
    // There is no library and so no publication to open, yet the command must still clear this
    // separate fold.
    EXPECT_FALSE(setting::dailyFolded.get());

    content.showTab(QStringLiteral("Highlights"));
    EXPECT_TRUE(titles().isEmpty());
}
