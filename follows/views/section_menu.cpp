/*
 * Builds the menu of section toggles, the single follow or unfollow action for one article, and
 * the alert for a failed follow. Both controls read the follow state from the library and write it
 * through setSectionToggle, handing it the caller's failure callback. The menu re-reads its marks
 * whenever the library reports a change, while the single action keeps the state it was made with.
 */
#include "follows/views/section_menu.h"

#include "follows/section_controls.h"
#include "follows/views/follow_look.h"
#include "store/library.h"

#include <QAction>
#include <QMessageBox>

namespace quillmar {

SectionMenu* SectionMenu::make(const QString& publication, const QUrl& source, Library& library, CannotFollow cannot,
                               QWidget* parent)
{
    if (!sectionMenuToggles(publication, source, library.follows()))
        return nullptr;
    return new SectionMenu(publication, source, library, std::move(cannot), parent);
}

SectionMenu::SectionMenu(QString publication, QUrl source, Library& library, CannotFollow cannot, QWidget* parent)
    : QMenu(parent), m_publication(std::move(publication)), m_source(std::move(source)), m_library(library),
      m_cannot(std::move(cannot))
{
    setTitle(actionText(sectionMenuTitle()));
    rebuild();
    connect(&library, &Library::changed, this, &SectionMenu::rebuild);
}

void SectionMenu::rebuild()
{
    const auto toggles = sectionMenuToggles(m_publication, m_source, m_library.follows());
    // A change of the follow state while the menu is open, often made by
    // one of its own actions as it is triggered, only sets the marks: the
    // actions stay, as the open menu and the triggering action still use
    // them.
    const QList<QAction*> shown = actions();
    // Marks go by position, so the toggles must come in the same section order each time.
    // setChecked emits toggled, not triggered, so setting a mark doesn't write back to the follow
    // state.
    if (toggles && toggles->size() == shown.size()) {
        for (qsizetype i = 0; i < shown.size(); ++i)
            shown[i]->setChecked((*toggles)[i].on);
        return;
    }
    for (QAction* action : shown) {
        removeAction(action);
        // Deleted later because this can run inside the action's own triggered signal.
        action->deleteLater();
    }
    if (!toggles)
        return;
    for (const SectionToggle& toggle : *toggles) {
        QAction* action = addAction(actionText(toggle.section.name));
        action->setCheckable(true);
        action->setChecked(toggle.on);
        // Qt flips the mark before triggered, so clicking an unmarked section passes true.
        connect(action, &QAction::triggered, this, [this, section = toggle.section](bool on) {
            setSectionToggle(m_library.follows(), m_publication, section, on, m_cannot);
        });
    }
}

QAction* ThisSectionButton::make(const Article& article, Library& library, CannotFollow cannot, QObject* parent)
{
    const auto button = thisSectionButton(article, library.follows());
    if (!button)
        return nullptr;
    auto* action = new QAction(actionText(button->title), parent);
    QObject::connect(action, &QAction::triggered, action,
                     [&library, name = button->name, section = button->section, following = button->following,
                      cannot = std::move(cannot)] {
                         // The state was captured at creation: true passes false, even if the
                         // follow changed since.
                         setSectionToggle(library.follows(), name, section, !following, cannot);
                     });
    return action;
}

void showCannotFollow(QWidget* parent, const QString& text)
{
    auto* alert = new QMessageBox(parent);
    // open() returns at once, so the box has to free itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setTextFormat(Qt::PlainText);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(cannotFollowTitle(text));
    alert->setStandardButtons(QMessageBox::Ok);
    alert->open();
}

} // namespace quillmar
