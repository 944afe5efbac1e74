#pragma once

// The toolbar's trailing items: Contents, Text, the listening item, Star and
// More, each shown while its condition holds, with the popovers of the
// first three hanging below their items. Rebuilt from the window's state at
// every redraw; no state of its own beyond the open popover widgets.

#include "window/content_view.h"
#include "window/speaker.h"
#include "window/window_state.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace quillmar {

class ContentsList;
class Library;

class ToolbarItems final : public QObject {
    Q_OBJECT
public:
    ToolbarItems(QToolBar& toolbar, WindowState& state, ContentView& content, Speaker& speaker, Library* library);

    void refresh();
    // Compact: the listening item shows its symbol alone, for a narrow
    // reader. The bar's size hint follows at once.
    void setCompact(bool compact);

    QAction* contentsAction() const { return m_contents; }
    QAction* textAction() const { return m_text; }
    QAction* listenAction() const { return m_listen; }
    QAction* starAction() const { return m_star; }
    QAction* moreAction() const { return m_more; }
    // The open popover of each field, if any (tests, screenshots).
    QWidget* popover(const QString& name) const;
    // Opens the More menu under its item (screenshots keep it open).
    QMenu* moreMenu();

private:
    void refreshPopovers();
    QWidget* makePopover(const QString& name);
    void place(QWidget* popover, QAction* anchor);

    QToolBar& m_toolbar;
    WindowState& m_state;
    ContentView& m_content;
    Speaker& m_speaker;
    QPointer<Library> m_library;
    QAction* m_contents = nullptr;
    QAction* m_text = nullptr;
    QAction* m_listen = nullptr;
    QAction* m_star = nullptr;
    QAction* m_more = nullptr;
    QPointer<QWidget> m_contentsPopover;
    QPointer<ContentsList> m_contentsList; // inside the contents popover while it is open
    QPointer<QWidget> m_textPopover;
    QPointer<QWidget> m_listenPopover;
    QPointer<QMenu> m_moreMenu;
    bool m_compact = false;
};

// Fills a menu from an article menu's entries; the section button is what
// `sectionButton` makes for the menu (nothing without it or when it answers
// none), and the list options are added by the caller.
void fillArticleMenu(QMenu& menu, const Menu& entries,
                     const std::function<QAction*(QMenu&)>& sectionButton = {});
// The follow button of the article's section, whose failure shows the
// cannot-follow alert over `window`; none when the article names no section.
QAction* articleSectionButton(const Article& article, Library& library, QWidget* window, QMenu& menu);

} // namespace quillmar
