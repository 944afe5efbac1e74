#pragma once

// The menu bar of the one main window, made from the menu bar's data and
// brought up to date whenever a setting it reads changes.

#include "app/menu_bar.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace quillmar {

class MenuBarView final : public QObject {
    Q_OBJECT
public:
    MenuBarView(QMainWindow& window, MenuBarActions actions);

    // The item's action by menu and title (tests, screenshots).
    QAction* action(const QString& menu, const QString& title) const;
    QMenu* menu(const QString& title) const;

private:
    void update();

    QMainWindow& m_window;
    MenuBarActions m_actions;
    QList<QMenu*> m_menus;
    QList<QList<QAction*>> m_items; // per menu, one per item of the data
};

} // namespace quillmar
