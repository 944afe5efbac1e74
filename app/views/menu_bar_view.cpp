#include "app/views/menu_bar_view.h"

#include "app/views/front_window.h"
#include "platform/defaults.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>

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
            if (item.everyWindow) {
                action->setShortcutContext(Qt::ApplicationShortcut);
                m_everyWindow.append(action);
            }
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
    if (!m_everyWindow.isEmpty())
        qApp->installEventFilter(this);
    // Keys typed into a window a modal one blocks are dropped unseen, so
    // the focus never stays there.
    keepFocusOnFrontWindow();
}

namespace {

// A modal window that runs its own event loop (a file panel) is closed as
// cancelled, and the item runs only once that loop has ended, so what opened
// the window finishes before the application quits under it. One that does
// not (a sheet, an alert) stays for the item to deal with, as every other
// window does.
void leaveModalLoopsThenTrigger(QPointer<QAction> action, int rounds)
{
    if (QThread::currentThread()->loopLevel() > 1 && rounds < 200) {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        QTimer::singleShot(10, action, [action, rounds] { leaveModalLoopsThenTrigger(action, rounds + 1); });
        return;
    }
    if (action)
        action->trigger();
}

} // namespace

bool MenuBarView::eventFilter(QObject* watched, QEvent* event)
{
    // Unblocked, the shortcut itself takes the keys and no key press comes.
    if (event->type() != QEvent::KeyPress || !QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    const QKeySequence pressed(press->keyCombination());
    for (QAction* action : std::as_const(m_everyWindow)) {
        if (!action->isVisible() || !action->isEnabled() || !action->shortcuts().contains(pressed))
            continue;
        leaveModalLoopsThenTrigger(action, 0);
        return true;
    }
    return QObject::eventFilter(watched, event);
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
