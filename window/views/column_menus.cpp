/*
 * Fills caller-supplied menus with entries for the article list and for a single highlight.
 * Toggles write straight to window settings, while the other entries call the content view when
 * triggered. Settings and state are read once, during filling, so an already filled menu doesn't
 * follow later changes.
 */
#include "window/views/column_menus.h"

#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QMenu>
#include <QPointer>

namespace quillmar {
namespace {

void addToggle(QMenu& menu, const QString& title, const WindowSetting<bool>& setting)
{
    QAction* action = menu.addAction(title);
    action->setCheckable(true);
    // Must precede the connect: a stored true emits toggled here, which would otherwise write the
    // setting back.
    action->setChecked(setting.get());
    QObject::connect(action, &QAction::toggled, action, [setting](bool on) { setting.set(on); });
}

} // namespace

void listOptionsMenu(QMenu& menu, ContentView& content, const WindowState& state)
{
    // While highlights are shown, the menu gets no entries at all, not even the toggles.
    if (state.fields().showHighlights)
        return;
    addToggle(menu, QStringLiteral("One List"), setting::oneList);
    addToggle(menu, QStringLiteral("By Publication"), setting::groupByPublication);
    if (setting::groupByPublication.get()) {
        QPointer<ContentView> view(&content);
        QObject::connect(menu.addAction(QStringLiteral("Fold All")), &QAction::triggered, &content, [view] {
            if (view)
                view->foldAll();
        });
        QObject::connect(menu.addAction(QStringLiteral("Unfold All")), &QAction::triggered, &content, [view] {
            if (view)
                view->unfoldAll();
        });
    }
    addToggle(menu, QStringLiteral("Titles Only"), setting::compactList);
}

void highlightMenu(QMenu& menu, ContentView& content, const Highlight& highlight, const Article& article)
{
    // Serves as each connection's context too, so destroying the view disconnects the lambdas
    // holding this raw pointer. They copy highlight and article because they run later, when the
    // references may have expired.
    ContentView* view = &content;
    QObject::connect(menu.addAction(QStringLiteral("Share…")), &QAction::triggered, view,
                     [view, highlight, article] { view->shareHighlight(highlight, article); });
    QObject::connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, view,
                     [view, highlight] { view->copyHighlight(highlight); });
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Remove Highlight")), &QAction::triggered, view,
                     [view, highlight, article] { view->removeHighlight(highlight, article); });
}

} // namespace quillmar
