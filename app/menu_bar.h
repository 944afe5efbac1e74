#pragma once

// The menu bar as data: its menus, items, keys and conditions, read from the
// settings each time it is built, so titles and the listening rows follow
// the settings live. The menu bar belongs to the one main window; its items
// post reader commands, which only that window observes. Gui only, no widgets.

#include "reader/reader_command.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

namespace quillmar {

// Posts the command for the main window's dispatcher; with no main window,
// nothing observes it and nothing happens.
void postReaderCommand(ReaderCommand command);

struct MenuBarItem {
    enum class Kind { action, toggle, divider };
    Kind kind = Kind::action;
    QString title;
    // The first is shown beside the title; all of them trigger the item.
    QList<QKeySequence> keys;
    // False for the rows a setting hides, and for items whose action the
    // build does not have yet.
    bool shown = true;
    bool checked = false; // toggles
    // Its keys work from every window of the application, not only the main one.
    bool everyWindow = false;
    std::function<void()> run;
};

struct MenuBarMenu {
    QString title;
    QList<MenuBarItem> items;
};

// What the few items that do not post a command do. An absent one leaves
// its item out.
struct MenuBarActions {
    std::function<void()> checkForUpdates;
    std::function<void()> showLibraryFolder;
    std::function<void()> sendFeedback;
    std::function<void()> quit;
    std::function<void()> showSettings;
    std::function<void()> showShortcuts;
    std::function<void()> showFollowing;
    std::function<void()> showExtensionFolders;
    std::function<void()> showAbout;
};

// The menus in order: File, Edit, View, Article, Help.
QList<MenuBarMenu> menuBarMenus(const MenuBarActions& actions);

// The settings the menu bar reads: a change to one of them rebuilds it.
bool menuBarReadsSetting(const QString& key);

} // namespace quillmar
