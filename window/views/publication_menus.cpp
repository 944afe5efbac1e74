/*
 * Fills the menus of publication headers and Daily rows, wraps the library's follow calls as
 * closures, and keeps two alerts in step with the window's fields. Menu choices go to the
 * ContentView through guarded pointers, since the view may be gone when an action fires. A section
 * that cannot be followed leaves its text in `cannotFollow`; the state's change signal then runs
 * `refresh`, which opens the alert. Dismissing an alert clears its field again through the
 * ContentView.
 */
#include "window/views/publication_menus.h"

#include "follows/follow.h"
#include "follows/pace.h"
#include "follows/papers.h"
#include "follows/section_controls.h"
#include "follows/state/follows.h"
#include "follows/views/section_menu.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/views/column_menus.h"
#include "window/window_state.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace quillmar {
namespace {

// Publication names come from pages: an "&" must not turn into a shortcut.
QString menuText(QString text)
{
    // "Q&A" becomes "Q&&A", which the menu draws as "Q&A".
    return text.replace(u'&', QStringLiteral("&&"));
}

QMessageBox* plainAlert(QWidget& window, const QString& title, const QString& message)
{
    // The box deletes itself once closed, so whoever keeps the pointer must drop it on `finished`.
    // Plain text keeps markup in a publication's name from being rendered.
    auto* box = new QMessageBox(&window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    return box;
}

} // namespace

PublicationServices publicationServices(Library& library)
{
    // The closures can outlive the library. Once it is gone, nothing counts as followed, a follow
    // answers false and an unfollow does nothing.
    QPointer<Library> shared = &library;
    PublicationServices services;
    services.isFollowing = [shared](const QString& name) { return shared && shared->follows().isFollowing(name); };
    // Name and source are taken by value: they then live in the coroutine's frame across its
    // suspension, where references could dangle.
    services.followSource = [shared](QString name, QUrl source) -> QCoro::Task<bool> {
        if (!shared)
            co_return false;
        co_return co_await quillmar::followSource(shared->follows(), name, source);
    };
    services.unfollowSource = [shared](const QString& name) {
        if (shared)
            shared->follows().unfollowSource(name);
    };
    services.readPace = [] {
        // Both closures share one reading of the pace lists, so their answers agree; a later
        // change of the lists shows only after another `readPace`.
        auto pace = std::make_shared<const PublisherPace>(PublisherPace::read());
        return PublicationServices::Pace{[pace](const QUrl& url) { return pace->isFast(url); },
                                         [pace](const QUrl& url) { return pace->isPaced(url); }};
    };
    services.learnPace = [](QUrl source) -> QCoro::Task<> { co_await learnPublisherPace(source); };
    services.offersSections = [](const QUrl& url) {
        const std::optional<Paper> paper = paperForURL(url);
        return paper && !paper->sections.isEmpty();
    };
    return services;
}

void fillPublicationMenu(QMenu& menu, ContentView& content, WindowState& state, Library* library,
                         const PublicationHeaderRow& header)
{
    const PublicationMenu data = content.publicationMenu(header);
    const QString name = header.name;
    QPointer<ContentView> view = &content;
    // No value means no toggle at all, while false gives an unchecked one. The check mark is set
    // before `toggled` is connected, as otherwise opening the menu on a followed publication would
    // follow it again.
    if (data.following) {
        QAction* toggle = menu.addAction(menuText(followToggleTitle(data)));
        toggle->setCheckable(true);
        toggle->setChecked(*data.following);
        QObject::connect(toggle, &QAction::toggled, &menu, [view, name, source = header.source](bool on) {
            if (view)
                view->setPublicationFollowed(on, name, source);
        });
    }
    bool sections = false;
    if (data.sections && library && header.newest) {
        QPointer<WindowState> fields = &state;
        // Runs when the submenu reports a failure, perhaps after the state is gone, hence the
        // guarded pointer.
        const auto cannot = [fields](QString text) {
            if (fields)
                fields->update([&](WindowFields& f) { f.cannotFollow = text; });
        };
        // `make` can give null; then neither the submenu nor, without a follow toggle, the
        // separator below is added.
        if (SectionMenu* submenu = SectionMenu::make(name, header.newest->url, *library, cannot, &menu)) {
            menu.addMenu(submenu);
            sections = true;
        }
    }
    if (data.following || sections)
        menu.addSeparator();
    QObject::connect(menu.addAction(menuText(deletePublicationTitle(name))), &QAction::triggered, &menu, [view, name] {
        if (view)
            view->askDeletePublication(name);
    });
    menu.addSeparator();
    listOptionsMenu(menu, content, state);
}

void fillDailyMenu(QMenu& menu, ContentView& content, const DailyRowValues& row)
{
    const QStringList titles = dailyMenuTitles(row.praised);
    QPointer<ContentView> view = &content;
    const DailyRead item = row.item;
    // Paired with the titles by index: `dailyMenuTitles` must give these four or fewer, in this
    // order. The item is copied because `row` is only a reference and the actions fire later.
    const std::function<void()> actions[] = {
        [view, item] { if (view) view->saveDaily(item); },
        [view, item] { if (view) view->openDailyInBrowser(item); },
        [view, item] { if (view) view->praiseDaily(item.url); },
        [view, item] { if (view) view->declineDaily(item); },
    };
    for (qsizetype i = 0; i < titles.size(); ++i)
        QObject::connect(menu.addAction(titles[i]), &QAction::triggered, &menu, actions[i]);
}

PublicationAlerts::PublicationAlerts(QWidget& window, WindowState& state, ContentView& content)
    : QObject(&window), m_window(window), m_state(state), m_content(content)
{
    connect(&state, &WindowState::changed, this, &PublicationAlerts::refresh);
}

void PublicationAlerts::refresh()
{
    const WindowFields& f = m_state.fields();
    // Field and pointer are compared, so repeated calls are harmless: a set field without a box
    // opens one, a cleared field with a box closes it. When both stand, the open box keeps its
    // text.
    if (f.cannotFollow && !m_cannot) {
        m_cannot = plainAlert(m_window, cannotFollowTitle(*f.cannotFollow), cannotFollowMessage);
        m_cannot->setStandardButtons(QMessageBox::Ok);
        // Any way out (OK, Escape, closing) clears the field, so the alert
        // does not open again on the next redraw.
        connect(m_cannot, &QMessageBox::finished, this, [this] {
            // Dropped before the field is cleared, since that change can run `refresh` again,
            // which must not find a box that is already closing.
            m_cannot = nullptr;
            m_content.dismissCannotFollow();
        });
        // `open` returns at once; the answer comes later through `finished`.
        m_cannot->open();
    } else if (!f.cannotFollow && m_cannot) {
        m_cannot->close();
    }

    if (f.deletingPublication && !m_delete) {
        m_delete = plainAlert(m_window, deletePublicationAlertTitle(*f.deletingPublication),
                              deletePublicationAlertMessage(m_content.deletingPublicationCount()));
        QPushButton* remove = m_delete->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        QPushButton* cancel = m_delete->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // Return must never delete a whole publication: only a click on
        // "Delete" does.
        remove->setAutoDefault(false);
        m_delete->setDefaultButton(cancel);
        m_delete->setEscapeButton(cancel);
        connect(m_delete, &QMessageBox::finished, this, [this, remove] {
            // The member is cleared first, for the same re-entry as above, and the local pointer
            // still serves to ask which button was clicked: deletion on close is deferred until
            // control returns to the event loop.
            QMessageBox* box = m_delete;
            m_delete = nullptr;
            if (box && box->clickedButton() == remove)
                m_content.confirmDeletePublication();
            else
                m_content.dismissDeletePublication();
        });
        m_delete->open();
    } else if (!f.deletingPublication && m_delete) {
        // Closing from code counts as the escape button, Cancel, so this path never confirms the
        // deletion.
        m_delete->close();
    }
}

} // namespace quillmar
