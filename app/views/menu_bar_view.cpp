#include "app/views/menu_bar_view.h"

#include "platform/defaults.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace quillmar {

MenuBarView::MenuBarView(QMainWindow& window, MenuBarActions actions)
    : QObject(&window), m_window(window), m_actions(std::move(actions))
{
    QMenuBar* bar = window.menuBar();
    const QList<MenuBarMenu> menus = menuBarMenus(m_actions);
    for (qsizetype m = 0; m < menus.size(); ++m) {
        QMenu* menu = bar->addMenu(menus[m].title);
        m_menus.append(menu);
        QList<QAction*> actions;
        for (qsizetype i = 0; i < menus[m].items.size(); ++i) {
            const MenuBarItem& item = menus[m].items[i];
            QAction* action = item.kind == MenuBarItem::Kind::divider ? menu->addSeparator() : menu->addAction(item.title);
            if (item.kind == MenuBarItem::Kind::toggle)
                action->setCheckable(true);
            action->setShortcuts(item.keys);
            // The other windows have no menu bar of their own.
            if (item.everyWindow)
                action->setShortcutContext(Qt::ApplicationShortcut);
            // The item's work is looked up when it runs, so a title changed
            // since the menu opened still runs what the data says now.
            connect(action, &QAction::triggered, this, [this, m, i] {
                const QList<MenuBarMenu> now = menuBarMenus(m_actions);
                if (m < now.size() && i < now[m].items.size() && now[m].items[i].run)
                    now[m].items[i].run();
            });
            actions.append(action);
        }
        m_items.append(actions);
    }
    update();
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (menuBarReadsSetting(key))
            update();
    });
}

void MenuBarView::update()
{
    const QList<MenuBarMenu> menus = menuBarMenus(m_actions);
    for (qsizetype m = 0; m < menus.size() && m < m_items.size(); ++m) {
        for (qsizetype i = 0; i < menus[m].items.size() && i < m_items[m].size(); ++i) {
            const MenuBarItem& item = menus[m].items[i];
            QAction* action = m_items[m][i];
            if (item.kind != MenuBarItem::Kind::divider)
                action->setText(item.title);
            // A hidden item's keys do nothing.
            action->setVisible(item.shown);
            if (item.kind == MenuBarItem::Kind::toggle)
                action->setChecked(item.checked);
        }
    }
}

QMenu* MenuBarView::menu(const QString& title) const
{
    for (QMenu* menu : m_menus)
        if (menu->title() == title)
            return menu;
    return nullptr;
}

QAction* MenuBarView::action(const QString& menuTitle, const QString& title) const
{
    const qsizetype m = m_menus.indexOf(menu(menuTitle));
    if (m < 0)
        return nullptr;
    for (QAction* action : m_items[m])
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace quillmar
