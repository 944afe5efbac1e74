#pragma once

// The menu bar of the one main window, made from the menu bar's data and
// brought up to date whenever a setting it reads changes. The keys of the
// items that work from every window also work while a modal window or
// dialog is up, which holds back every shortcut of the windows it blocks.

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QMainWindow& m_window;
    MenuBarActions m_actions;
    QList<QMenu*> m_menus;
    QList<QList<QAction*>> m_items; // per menu, one per item of the data
    QList<QAction*> m_everyWindow;
};

} // namespace quillmar
