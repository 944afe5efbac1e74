/*
 * Holds the rows of the Keyboard Shortcuts window against the other places that tell of the same
 * keys: the menus and the welcome article. Rows and menu items are matched by their visible texts,
 * so rewording a title or description on one side makes a test fail until the table here follows.
 * The first test pins the shape of the list itself, its groups, their order and their sizes.
 */
#include "app/keyboard_shortcuts.h"
#include "app/menu_bar.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/resources.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// "Article|Archive": the item of that menu; a bare title: the first item so titled.
const MenuBarItem* menuItem(const QList<MenuBarMenu>& menus, const QString& path)
{
    // "View|Archive" splits into the menu "View" and the title "Archive". A bare "Highlights"
    // leaves the menu empty, which matches any menu. The menu part is needed for titles found in
    // more than one menu.
    const QString menuTitle = path.contains(u'|') ? path.section(u'|', 0, 0) : QString();
    const QString title = path.section(u'|', -1);
    // The result points into the caller's list, so that list must outlive it.
    for (const MenuBarMenu& menu : menus)
        for (const MenuBarItem& item : menu.items)
            if (item.title == title && (menuTitle.isEmpty() || menu.title == menuTitle))
                return &item;
    return nullptr;
}

} // namespace

TEST(KeyboardShortcuts, FiveGroupsOfUniqueKeys)
{
    const QList<ShortcutGroup>& groups = keyboardShortcutGroups();
    QStringList titles;
    QList<int> sizes;
    QSet<QString> seenTitles;
    for (const ShortcutGroup& group : groups) {
        titles.append(group.title);
        sizes.append(int(group.rows.size()));
        seenTitles.insert(group.title);
        // Made afresh for each group: keys must be unique within a group, but the same keys in two
        // groups would pass.
        QSet<QString> keys;
        for (const ShortcutRow& row : group.rows) {
            EXPECT_FALSE(row.keys.isEmpty());
            EXPECT_TRUE(!keys.contains(row.keys)) << row.keys.toStdString();
            keys.insert(row.keys);
        }
    }
    EXPECT_EQ(titles, (QStringList{"Saving", "Moving around", "Reading", "The article", "Listening"}));
    // Adding or removing a row means changing the number for its group here.
    EXPECT_EQ(sizes, (QList<int>{2, 11, 4, 4, 2}));
    EXPECT_EQ(seenTitles.size(), groups.size());
}

TEST(KeyboardShortcuts, KeyTextsAreTheMenusOwn)
{
    // The settings are shared by the whole process, so they are reset before the menus are built,
    // lest something set by an earlier test show up in them.
    Defaults::shared().resetForTesting();
    const QList<MenuBarMenu> menus = menuBarMenus({});
    // Each shortcut row that names a menu's keys, and the menu items whose
    // first key it shows, in order.
    const struct {
        // These plain strings are read as Latin-1 further down, so they must stay ASCII. Menu
        // titles with "…" go in the QStringList instead.
        const char* group;
        const char* description;
        QStringList items;
        const char* rest; // what follows the keys, if anything
    } cases[] = {
        {"Saving", "Save a link", {"Save a Link…"}, "  or  N"},
        {"Saving", "Open the article's original page", {"Open Original"}, ""},
        {"Moving around", "Previous or next article, while reading", {"Previous Article", "Next Article"}, ""},
        {"Moving around", "Search titles, text and highlights", {"Search…"}, "  or  F"},
        {"Moving around", "Hide or show the list", {"Toggle Sidebar"}, ""},
        {"Moving around", "Group the list by publication", {"By Publication"}, ""},
        {"Moving around", "Titles only, or with summaries", {"Titles Only"}, ""},
        {"Moving around", "Archive", {"View|Archive"}, ""},
        {"Moving around", "Highlights", {"Highlights"}, ""},
        {"Moving around", "Contents of the article, when it has sections", {"Contents"}, ""},
        {"Moving around", "Tags for the article", {"Tags…"}, ""},
        {"Reading", "Bigger, smaller, normal text", {"Bigger Text", "Smaller Text", "Normal Text"}, ""},
        {"The article", "Star", {"Add or Remove Star"}, "  or  S"},
        {"The article", "Archive", {"Article|Archive"}, "  or  A"},
        {"The article", "Add to or remove from the listening queue", {"Add to or Remove from Queue"}, ""},
        {"Listening", "Listen, pause, carry on", {"Listen / Pause"}, "  or  L"},
        {"Listening", "Stop", {"Stop Listening"}, ""},
    };
    for (const auto& c : cases) {
        QStringList keys;
        for (const QString& title : c.items) {
            const MenuBarItem* item = menuItem(menus, title);
            ASSERT_TRUE(item && !item->keys.isEmpty()) << title.toStdString();
            // An item may have several keys, and only its first is expected in the window.
            keys.append(item->keys.first().toString(QKeySequence::NativeText));
        }
        // Keys of several items are joined by two spaces, and the rest brings its own spacing: a
        // first key of Ctrl+F with "  or  F" would give "Ctrl+F  or  F".
        QString expected = keys.join(QStringLiteral("  ")) + QString::fromLatin1(c.rest);
        // The window shows a true minus sign where the key text has a hyphen, so "Ctrl+-" is
        // expected as "Ctrl+−".
        expected.replace(QStringLiteral("+-"), QStringLiteral("+−"));
        const ShortcutRow* found = nullptr;
        for (const ShortcutGroup& group : keyboardShortcutGroups())
            for (const ShortcutRow& row : group.rows)
                if (group.title == QLatin1String(c.group) && row.description == QLatin1String(c.description))
                    found = &row;
        ASSERT_TRUE(found) << c.description;
        EXPECT_EQ(found->keys, expected) << c.description;
    }
    // Key texts without a minus come through unchanged.
    EXPECT_EQ(shortcutKeyText("Ctrl+Shift+O"), "Ctrl+Shift+O");
    EXPECT_EQ(shortcutKeyText("Ctrl+Alt+S"), "Ctrl+Alt+S");
}

// Every single key the welcome article teaches (a bold letter) is in the
// Keyboard Shortcuts window, as a key of its own in some row, and the
// window's footnote names it among the keys that work while reading.
TEST(KeyboardShortcuts, TheWelcomeArticlesKeysAreListed)
{
    QString welcome;
    ASSERT_TRUE(readUtf8File(resourcePath(QStringLiteral("seed/welcome.md")), &welcome));
    QSet<QString> listed;
    // Splitting at two spaces turns "Ctrl+F  or  F" into "Ctrl+F", "or" and "F". A letter is thus
    // listed only where it stands alone, not as part of a combination. The stray "or" does no
    // harm, since the keys looked up are single letters.
    for (const ShortcutGroup& group : keyboardShortcutGroups())
        for (const ShortcutRow& row : group.rows)
            for (const QString& key : row.keys.split(QStringLiteral("  ")))
                listed.insert(key);
    const QString footnote = shortcutsFootnote();
    QStringList taught;
    // Matches exactly one small letter between double asterisks, so bold words are passed over.
    // The letter is then raised to a capital, as the rows show it.
    const QRegularExpression bold(QStringLiteral("\\*\\*([a-z])\\*\\*"));
    for (auto it = bold.globalMatch(welcome); it.hasNext();) {
        const QString key = it.next().captured(1).toUpper();
        taught << key;
        EXPECT_TRUE(listed.contains(key)) << key.toStdString();
        // The word boundaries keep the L of a word like "Listen" from passing for the key L.
        EXPECT_TRUE(footnote.contains(QRegularExpression(QStringLiteral("\\b") + key + QStringLiteral("\\b"))))
            << key.toStdString();
    }
    // Without a minimum, a welcome text in which the pattern matched nothing would skip the loop
    // and pass.
    EXPECT_GE(taught.size(), 5) << taught.join(u',').toStdString();
}
