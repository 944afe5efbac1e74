#include "list/views/list_tabs.h"
#include "list/views/tag_row.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/tab_handlers.h"
#include "window/views/list_column.h"
#include "window/views/list_view.h"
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
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "news");
    EXPECT_EQ(items[1]->text(), "tech");
    items[0]->trigger();

    EXPECT_FALSE(state.fields().showArchive);
    EXPECT_EQ(state.fields().tagged, "news");
    EXPECT_EQ(state.fields().selection, std::nullopt);
    EXPECT_TRUE(column.tagRow()->isVisible());
    // The tagged articles of the whole library, archived ones too.
    EXPECT_EQ(articleKeys(*column.list()), (QStringList{"kept", "fresh"}));

    column.tagRow()->backButton()->click();
    EXPECT_EQ(state.fields().tagged, std::nullopt);
    EXPECT_FALSE(state.fields().showArchive);
    EXPECT_FALSE(column.tagRow()->isVisible());
    EXPECT_EQ(articleKeys(*column.list()), QStringList{"fresh"});
}
