/*
 * Tests the menu bar as plain data, without a window or widgets. menuBarMenus builds a list of
 * menus from the actions it is given and the settings of the moment; an item carries its title,
 * keys, shown and checked state and a function to run. The tests therefore build the list anew to
 * see the effect of a setting, and look items up by title. The fixture resets the settings before
 * each test and notes, in order, what running an item posts.
 */
#include "app/menu_bar.h"
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "window/window_settings.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// The pointer leads into the list passed in, so one found in a temporary has to be used within the
// same expression, as the tests below do. Both titles are needed, since Archive stands in View and
// in Article. Hidden items are found too.
const MenuBarItem* find(const QList<MenuBarMenu>& menus, const QString& menu, const QString& title)
{
    for (const MenuBarMenu& m : menus)
        if (m.title == menu)
            for (const MenuBarItem& item : m.items)
                if (item.title == title)
                    return &item;
    return nullptr;
}

// Hidden items are left out and dividers become "-", so one comparison covers titles, order and
// grouping.
QStringList shownTitles(const MenuBarMenu& menu)
{
    QStringList titles;
    for (const MenuBarItem& item : menu.items)
        if (item.shown)
            titles.append(item.kind == MenuBarItem::Kind::divider ? QStringLiteral("-") : item.title);
    return titles;
}

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        NotificationCenter::shared().observe(
            QString::fromLatin1(readerCommandNotification), &observer, [this](const QVariant& object, const QVariantMap&) {
                // A payload of another type is noted as "?", which then fails the comparison
                // instead of passing unseen.
                posted.append(object.metaType() == QMetaType::fromType<ReaderCommand>()
                                  ? readerCommandName(object.value<ReaderCommand>())
                                  : QStringLiteral("?"));
            });
        NotificationCenter::shared().observe(QString::fromLatin1(saveLinkNotification), &observer,
                                             [this](const QVariant&, const QVariantMap&) { posted.append("saveLink"); });
    }
    QObject observer;
    QStringList posted;
};

} // namespace

TEST_F(MenuBarTest, MenusComeInOrderWithTheirKeys)
{
    MenuBarActions actions;
    actions.quit = [] {};
    actions.checkForUpdates = [] {};
    actions.showLibraryFolder = [] {};
    actions.sendFeedback = [] {};
    const QList<MenuBarMenu> menus = menuBarMenus(actions);
    QStringList titles;
    for (const MenuBarMenu& menu : menus)
        titles.append(menu.title);
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Article", "Help"}));
    EXPECT_EQ(shownTitles(menus[0]), (QStringList{"Save a Link…", "Add PDF…", "Add EPUB Book…", "-", "Import…",
                                                  "Import Safari Reading List…", "-", "Quit"}));
    EXPECT_EQ(shownTitles(menus[4]), (QStringList{"Send Feedback…", "-", "Check for Updates…"}))
        << "items of parts not built yet stay out";

    // Keys are compared as portable text, which does not change with the platform or language.
    // Bigger Text has two, as plus and equals share a key on many keyboards; Copy Link has none.
    const struct {
        const char* menu;
        const char* title;
        QStringList keys;
    } cases[] = {
        {"File", "Save a Link…", {"Ctrl+N"}},
        {"File", "Quit", {"Ctrl+Q"}},
        {"Edit", "Search…", {"Ctrl+F"}},
        {"Edit", "Settings…", {"Ctrl+,"}},
        {"Article", "Archive", {"Ctrl+Backspace"}},
        {"Article", "Previous Article", {"Ctrl+Left"}},
        {"Article", "Add to or Remove from Queue", {"Ctrl+Shift+Q"}},
        {"View", "Toggle Sidebar", {"Ctrl+Alt+S"}},
        {"View", "Bigger Text", {"Ctrl++", "Ctrl+="}},
        {"View", "Archive", {"Ctrl+Shift+1"}},
        {"View", "Highlights", {"Ctrl+Shift+2"}},
        {"Article", "Copy Link", {}},
    };
    for (const auto& c : cases) {
        const MenuBarItem* item = find(menus, c.menu, c.title);
        ASSERT_TRUE(item) << c.title;
        QStringList keys;
        for (const QKeySequence& key : item->keys)
            keys.append(key.toString(QKeySequence::PortableText));
        EXPECT_EQ(keys, c.keys) << c.title;
    }
}

TEST_F(MenuBarTest, TitlesAndListeningRowsFollowTheSettings)
{
    // Builds the menus on each call, so it sees the settings as they are then; 3 is the Article
    // menu's place in the order tested above.
    const auto article = [] { return menuBarMenus({})[3]; };
    EXPECT_TRUE(find({article()}, "Article", "Archive"));
    EXPECT_TRUE(find(menuBarMenus({}), "View", "Titles Only"));
    const QStringList listening{"Add to or Remove from Queue", "Listen / Pause", "Stop Listening"};
    for (const QString& title : listening)
        EXPECT_TRUE(find({article()}, "Article", title)->shown) << "absent setting: the built-in voice";

    setting::archiveShowing.set(true);
    setting::compactList.set(true);
    setting::voiceEngine.set(QStringLiteral("none"));
    EXPECT_TRUE(find({article()}, "Article", "Put Back"));
    EXPECT_TRUE(find(menuBarMenus({}), "View", "Show Summaries"));
    // The items remain in the list and are merely hidden, so find still gives a pointer to follow.
    for (const QString& title : listening)
        EXPECT_FALSE(find({article()}, "Article", title)->shown) << title.toStdString();
    // Three titles from the report item on: with the listening block hidden, one divider is left
    // and not two in a row.
    const QStringList shown = shownTitles(article());
    EXPECT_EQ(shown.mid(shown.indexOf("Report a Problem with This Article…"), 3),
              (QStringList{"Report a Problem with This Article…", "-", "Export Highlights…"}))
        << "the listening block's divider goes with it";

    setting::voiceEngine.set(QStringLiteral("system"));
    EXPECT_TRUE(find({article()}, "Article", "Listen / Pause")->shown);
    EXPECT_TRUE(menuBarReadsSetting("voiceEngine"));
    EXPECT_FALSE(menuBarReadsSetting("readerSize"));
}

TEST_F(MenuBarTest, ItemsPostTheirCommandsAndTogglesWriteTheirSettings)
{
    const QList<MenuBarMenu> menus = menuBarMenus({});
    find(menus, "File", "Save a Link…")->run();
    setting::archiveShowing.set(true);
    // The title Put Back needs a list built after the setting was changed; the command it posts is
    // still archive.
    find(menuBarMenus({}), "Article", "Put Back")->run();
    find(menus, "View", "Titles Only")->run();
    find(menus, "View", "Bigger Text")->run();
    EXPECT_EQ(posted, (QStringList{"saveLink", "archive", "toggleCompact", "larger"}));

    const MenuBarItem* byPublication = find(menus, "View", "By Publication");
    EXPECT_EQ(byPublication->kind, MenuBarItem::Kind::toggle);
    EXPECT_FALSE(byPublication->checked);
    // The new checked state is read below from a list built after this run, not from this item.
    byPublication->run();
    EXPECT_TRUE(setting::groupByPublication.get());
    EXPECT_TRUE(find(menuBarMenus({}), "View", "By Publication")->checked);
    find(menus, "View", "One List")->run();
    EXPECT_TRUE(setting::oneList.get());
    EXPECT_EQ(posted.size(), 4) << "the toggles post nothing";
}
