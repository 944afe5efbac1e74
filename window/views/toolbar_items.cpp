/*
 * Runs the trailing toolbar items and their popovers from the window's state, and fills the
 * article menu. Clicking Contents, Text or Listen only flips a flag in WindowState; refresh()
 * reads the flags, updates the items and ends in refreshPopovers(), which builds or closes
 * popovers to match. A popover that hides reports back through a queued call that clears its flag,
 * so flags and widgets agree again. Star and More instead look up the selected article at the
 * moment of the click. Popovers belong to the window and delete themselves on closing, so they are
 * held through QPointer.
 */
#include "window/views/toolbar_items.h"

#include "follows/views/section_menu.h"
#include "listening/audio_player.h"
#include "listening/views/listen_panel.h"

#include "platform/notification_center.h"
#include "reader/views/contents_list.h"
#include "reader/views/text_panel.h"
#include "store/library.h"
#include "window/views/icon_label.h"
#include "window/window_settings.h"

#include <QFrame>
#include <QHideEvent>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// A popover: a frame that closes on a click elsewhere and says so.
class Popover final : public QFrame {
public:
    // Takes ownership of `content`, which becomes a child of the frame and is destroyed with it.
    // `closed` may be empty.
    Popover(QWidget* content, std::function<void()> closed, QWidget* parent)
        : QFrame(parent, Qt::Popup), m_closed(std::move(closed))
    {
        // Closing destroys the frame, so each opening builds its content afresh and a holder of
        // the pointer has to notice its end.
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(this);
        layout->addWidget(content);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        // The callback is emptied before it is called, so it runs once even if the frame is hidden
        // again, also from inside the callback.
        if (m_closed)
            std::exchange(m_closed, nullptr)();
    }

private:
    std::function<void()> m_closed;
};

} // namespace

QAction* articleSectionButton(const Article& article, Library& library, QWidget* window, QMenu& menu)
{
    // The failure text may arrive after the window has gone; the alert is then dropped.
    QPointer<QWidget> owner = window;
    return ThisSectionButton::make(article, library, [owner](QString text) {
        if (owner)
            showCannotFollow(owner, text);
    }, &menu);
}

// Works in two passes: the entries are added as they come, dividers included, and surplus dividers
// are removed afterwards. The second pass looks at the whole menu, so actions that were in it
// before the call are tidied too.
void fillArticleMenu(QMenu& menu, const Menu& entries, const std::function<QAction*(QMenu&)>& sectionButton)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::action: {
            // Titles may carry a tag or a title: an "&" is text.
            QAction* action = menu.addAction(QString(entry.title).replace(u'&', QStringLiteral("&&")));
            if (entry.destructive)
                action->setProperty("destructive", true);
            // The action keeps its own copy of `run`, so `entries` need not outlive this call.
            // With the menu as context, the connection ends with the menu.
            QObject::connect(action, &QAction::triggered, &menu, [run = entry.run] {
                if (run)
                    run();
            });
            break;
        }
        case MenuEntry::Kind::divider:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::sectionButton:
            if (QAction* button = sectionButton ? sectionButton(menu) : nullptr)
                menu.addAction(button);
            break;
        case MenuEntry::Kind::listOptions:
            // The caller appends the list's options, which need the
            // window's state; a divider left before nothing is dropped below.
            break;
        }
    }
    // No divider at either end, nor two together.
    const QList<QAction*> actions = menu.actions();
    // The last action kept. A divider is dropped when nothing or another divider was kept before
    // it: divider, A, divider, divider, B, divider becomes A, divider, B, divider here, and the
    // check after the loop takes the last one. `actions` is a copied list, so removing from the
    // menu does not disturb the loop.
    QAction* previous = nullptr;
    for (QAction* action : actions) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu.removeAction(action);
        else
            previous = action;
    }
    // This also drops a divider that stood before the list options, as the caller appends those
    // only after this returns.
    if (!menu.actions().isEmpty() && menu.actions().last()->isSeparator())
        menu.removeAction(menu.actions().last());
}

ToolbarItems::ToolbarItems(QToolBar& toolbar, WindowState& state, ContentView& content, Speaker& speaker,
                           Library* library)
    : QObject(&toolbar), m_toolbar(toolbar), m_state(state), m_content(content), m_speaker(speaker),
      m_library(library)
{
    // The order of these calls is the order on the bar. The items stay without text until the
    // refresh() at the end of the constructor labels them.
    m_contents = toolbar.addAction(QString());
    m_text = toolbar.addAction(QString());
    m_listen = toolbar.addAction(QString());
    m_star = toolbar.addAction(QString());
    m_more = toolbar.addAction(QString());
    // The listening item shows its word beside its symbol.
    if (auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(m_listen)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The handler changes the flag alone and leaves the popover to refreshPopovers(), so a click
    // and any other change of the flag take the same path.
    connect(m_contents, &QAction::triggered, this,
            [this] { m_state.update([](WindowFields& f) { f.showingContents = !f.showingContents; }); });
    connect(m_text, &QAction::triggered, this,
            [this] { m_state.update([](WindowFields& f) { f.showingText = !f.showingText; }); });
    connect(m_listen, &QAction::triggered, this,
            [this] { m_state.update([](WindowFields& f) { f.showingListen = !f.showingListen; }); });
    connect(m_star, &QAction::triggered, this, [this] {
        if (const std::optional<Article> article = m_library ? m_library->article(m_state.fields().selection) : std::nullopt)
            m_content.toggleArticleStar(*article);
    });
    connect(m_more, &QAction::triggered, this, [this] {
        // moreMenu() has already moved the menu under its item, so its own position is passed back
        // to popup().
        if (QMenu* menu = moreMenu())
            menu->popup(menu->pos());
    });
    // The speaker's state is not part of WindowFields, so its changes need a connection of their
    // own to reach the item's symbol and tooltip.
    connect(&m_speaker, &Speaker::changed, this, &ToolbarItems::refresh);
    refresh();
}

void ToolbarItems::setCompact(bool compact)
{
    // `m_compact` starts false, which matches the text-beside-icon style set in the constructor.
    // An unchanged value leaves the layout alone.
    if (compact == m_compact)
        return;
    m_compact = compact;
    if (auto* button = qobject_cast<QToolButton*>(m_toolbar.widgetForAction(m_listen)))
        button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The bar's layout caches its hint until its next layout request.
    if (QLayout* layout = m_toolbar.layout())
        layout->invalidate();
}

// Builds a new menu for the selected article and places it, but does not show it; the More item's
// handler does that. Answers null without a library or a selected article. The menu deletes itself
// on closing, so a caller should not keep the plain pointer beyond that.
QMenu* ToolbarItems::moreMenu()
{
    const std::optional<Article> article = m_library ? m_library->article(m_state.fields().selection) : std::nullopt;
    if (!article)
        return nullptr;
    // A menu that has closed and been deleted reads as null here. One still alive is left to the
    // event loop to destroy, as it may be in the middle of handling an event.
    if (m_moreMenu)
        m_moreMenu->deleteLater();
    auto* menu = new QMenu(&m_toolbar);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = m_toolbar.window();
    QPointer<Library> library = m_library;
    fillArticleMenu(*menu, m_content.moreMenu(*article), [article = *article, library, window](QMenu& into) {
        return library ? articleSectionButton(article, *library, window, into) : nullptr;
    });
    QWidget* button = m_toolbar.widgetForAction(m_more);
    // Without a widget for the item on the bar, the menu goes to the mouse pointer.
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    menu->move(at);
    m_moreMenu = menu;
    return menu;
}

void ToolbarItems::refresh()
{
    const WindowFields& f = m_state.fields();
    const std::optional<Article> open = m_library ? m_library->article(f.selection) : std::nullopt;
    // With the engine set to "none" the listening item is hidden, which also makes
    // refreshPopovers() close its panel.
    const bool listening = setting::voiceEngine.get() != u"none";

    applyIconLabel(m_contents, iconLabel(QStringLiteral("Contents"), QStringLiteral("list.bullet")));
    m_contents->setToolTip(QStringLiteral("Contents (Ctrl+Shift+C)"));
    m_contents->setVisible(open && !f.headings.isEmpty());
    // An open list follows the page's headings and the section being read.
    if (m_contentsList && (m_contentsList->headings() != f.headings || m_contentsList->current() != f.section)) {
        m_contentsList->setHeadings(f.headings, f.section);
        if (m_contentsPopover)
            m_contentsPopover->adjustSize();
    }

    applyIconLabel(m_text, iconLabel(QStringLiteral("Text"), QStringLiteral("textformat.size")));
    m_text->setToolTip(QStringLiteral("Text size and appearance"));

    const Speaker::State speaking = m_speaker.state();
    const QString symbol = speaking == Speaker::State::speaking ? QStringLiteral("waveform")
                           : speaking == Speaker::State::paused ? QStringLiteral("pause")
                                                                : QStringLiteral("headphones");
    applyIconLabel(m_listen, iconLabel(QStringLiteral("Listen"), symbol));
    m_listen->setToolTip(speaking == Speaker::State::idle
                             ? QStringLiteral("Listen to this article (Ctrl+L), and the queue")
                             : QStringLiteral("Pause (Ctrl+L), stop (Ctrl+Shift+L), speed and the queue"));
    m_listen->setVisible(open && listening);
    // The visible label stays "Listen" in every state and only the symbol changes, so the
    // accessible name carries the state for screen readers.
    if (QWidget* button = m_toolbar.widgetForAction(m_listen)) {
        button->setAccessibleName(speaking == Speaker::State::speaking ? QStringLiteral("Listening")
                                  : speaking == Speaker::State::paused ? QStringLiteral("Paused")
                                                                       : QStringLiteral("Listen"));
    }

    const bool starred = open && open->starred;
    applyIconLabel(m_star, starred ? iconLabel(QStringLiteral("Starred"), QStringLiteral("star.fill"))
                                   : iconLabel(QStringLiteral("Star"), QStringLiteral("star")));
    m_star->setToolTip(starred ? QStringLiteral("Remove the star (Ctrl+D)") : QStringLiteral("Star this article (Ctrl+D)"));
    m_star->setVisible(open.has_value());

    applyIconLabel(m_more, iconLabel(QStringLiteral("More"), QStringLiteral("ellipsis.circle")));
    m_more->setToolTip(QStringLiteral("More: open the original, copy the link, share, tags"));
    m_more->setVisible(open.has_value());

    // Comes last, because it reads the visibility just set on the Contents and Listen items.
    refreshPopovers();
}

QWidget* ToolbarItems::popover(const QString& name) const
{
    if (name == u"contents")
        return m_contentsPopover;
    if (name == u"text")
        return m_textPopover;
    if (name == u"listen")
        return m_listenPopover;
    return nullptr;
}

// Centres the popover below its item. The size is settled first, since the position depends on it:
// under an item 40 wide, a popover 300 wide starts at 20 - 150 = -130, that is 130 left of the
// item's left edge.
void ToolbarItems::place(QWidget* popover, QAction* anchor)
{
    QWidget* button = m_toolbar.widgetForAction(anchor);
    popover->adjustSize();
    if (button && button->isVisible())
        popover->move(button->mapToGlobal(QPoint(button->width() / 2 - popover->width() / 2, button->height())));
    // The listen panel is wide and its item stands near the window's right
    // edge: keep the panel over the window rather than past it.
    if (anchor == m_listen) {
        const QWidget* window = m_toolbar.window();
        const int right = window->mapToGlobal(QPoint(window->width(), 0)).x();
        // For a window spanning x 100 to 1000, a panel 400 wide at 700 ends at 1099 and moves to
        // 600, where it ends at 999. If the panel is wider than the window, the window's left edge
        // wins and the panel runs over on the right.
        if (popover->geometry().right() >= right)
            popover->move(std::max(window->mapToGlobal(QPoint(0, 0)).x(), right - popover->width()), popover->y());
    }
    popover->show();
}

// Builds the popover without showing it; place() does that. Any name other than "contents" and
// "text" gives the listening panel.
QWidget* ToolbarItems::makePopover(const QString& name)
{
    QWidget* content = nullptr;
    std::function<void()> closed;
    if (name == u"contents") {
        const WindowFields& f = m_state.fields();
        // Also kept in `m_contentsList`, through which refresh() updates the open list in place.
        // Choosing a heading clears the flag and then posts the script, for example
        // "vorrel.goToHeading(3)" for id 3.
        content = m_contentsList = new ContentsList(f.headings, f.section, [this](int id) {
            m_state.update([](WindowFields& fields) { fields.showingContents = false; });
            NotificationCenter::shared().post(QStringLiteral("vorrel.readerScript"),
                                              QStringLiteral("vorrel.goToHeading(%1)").arg(id));
        });
        closed = [this] { m_state.update([](WindowFields& f) { f.showingContents = false; }); };
    } else if (name == u"text") {
        content = new TextPanel;
        closed = [this] { m_state.update([](WindowFields& f) { f.showingText = false; }); };
    } else {
        // The play action: the popover closes first, and the selection change
        // that follows finds `advancing` set, so it keeps listening. Playing
        // the open article changes no selection: the flag goes down at once
        // either way, so the next article chosen stops the listening.
        auto play = [self = QPointer<ToolbarItems>(this)](const Article& article) {
            if (!self)
                return;
            if (self->m_listenPopover)
                self->m_listenPopover->close();
            // The closing popover's own report is queued, so the flag is cleared here too;
            // otherwise the selection change below could still find it set.
            self->m_state.update([](WindowFields& f) { f.showingListen = false; });
            self->m_speaker.advancing = true;
            self->m_state.update([&](WindowFields& f) { f.selection = article.id; });
            self->m_speaker.advancing = false;
            self->m_speaker.playQueueItem(article);
        };
        // The item shows only over an article of the library.
        content = m_library ? static_cast<QWidget*>(new ListenPanel(*m_library, m_speaker,
                                                                    m_library->article(m_state.fields().selection),
                                                                    play, AudioPlayer::shared()))
                            : new QWidget;
        closed = [this] { m_state.update([](WindowFields& f) { f.showingListen = false; }); };
    }
    // Closing is reported after the hide settles, never inside a redraw.
    auto later = [self = QPointer<ToolbarItems>(this), closed] {
        // The popover's parent is the window, so it can outlive this object, which `closed` uses
        // through `this`. The check covers a hide after that, and Qt drops a call still queued
        // when its receiver is destroyed.
        if (self)
            QMetaObject::invokeMethod(self, closed, Qt::QueuedConnection);
    };
    return new Popover(content, later, m_toolbar.window());
}

void ToolbarItems::refreshPopovers()
{
    const WindowFields& f = m_state.fields();
    const struct {
        const char* name;
        bool open;
        // A reference to the member itself, so the assignment in the loop stores the new popover
        // there.
        QPointer<QWidget>& popover;
        QAction* anchor;
    } popovers[] = {
        {"contents", f.showingContents && m_contents->isVisible(), m_contentsPopover, m_contents},
        {"text", f.showingText, m_textPopover, m_text},
        {"listen", f.showingListen && m_listen->isVisible(), m_listenPopover, m_listen},
    };
    for (const auto& p : popovers) {
        // A flag set while the toolbar is hidden opens nothing yet, as there is no item on screen
        // to hang from; it takes effect at the first refresh with the toolbar visible.
        if (p.open && !p.popover && m_toolbar.isVisible()) {
            p.popover = makePopover(QString::fromLatin1(p.name));
            place(p.popover, p.anchor);
        } else if (!p.open && p.popover) {
            p.popover->close();
        }
    }
}

} // namespace quillmar
