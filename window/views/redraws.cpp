#include "window/views/redraws.h"

#include "follows/state/follows.h"
#include "list/list_model.h"
#include "store/library.h"
#include "window/window_state.h"

namespace quillmar {

Redraws::ShownLibrary Redraws::shownLibraryOf(const Library& library)
{
    return {library.pending(), library.audio(), library.importing(), library.refetching()};
}

Redraws::Redraws(WindowState& state, Library* library, Draw drawing, QObject* parent)
    : QObject(parent), m_state(state), m_library(library), m_draw(std::move(drawing))
{
    // The list model hears the state first and then the window does: a
    // change of the state is drawn at once, with what the model heard.
    connect(&state, &WindowState::changed, this, [this] { draw(listPart | restPart); });
    // On its own the model hears the library's articles and settings.
    connect(&state.list(), &ListModel::changed, this, [this] { later(listPart | restPart); });
    // The list model hears only new articles. The list and its footer show
    // more of the library, which changes without them: saves under way or
    // failed, made audio, an import's progress, an article fetched again,
    // and the follows behind the headers' marks.
    if (library) {
        m_shownLibrary = shownLibraryOf(*library);
        connect(library, &Library::changed, this, [this] {
            if (!m_library)
                return;
            if (m_draw.toolbar)
                m_draw.toolbar();
            ShownLibrary shown = shownLibraryOf(*m_library);
            if (shown == m_shownLibrary)
                return;
            m_shownLibrary = std::move(shown);
            later(listPart | rowsPart);
        });
        connect(&library->follows(), &Follows::changed, this, [this] { later(listPart | rowsPart); });
    }
}

void Redraws::now()
{
    draw(listPart | restPart);
}

void Redraws::later(int parts)
{
    m_waiting |= parts;
    if (m_posted)
        return;
    m_posted = true;
    // Queued at normal priority, so it runs before the window's next paint,
    // which Qt posts at low priority.
    QMetaObject::invokeMethod(this, &Redraws::drawWaiting, Qt::QueuedConnection);
}

void Redraws::drawWaiting()
{
    m_posted = false;
    if (m_waiting)
        draw(m_waiting);
}

void Redraws::draw(int parts)
{
    parts |= m_waiting;
    m_waiting = 0;
    if (parts & listPart) {
        const std::pair<quint64, quint64> at{m_state.rowsRevision(), m_state.list().revision()};
        if (m_draw.selection && !(parts & rowsPart) && m_builtAt == at) {
            m_draw.selection();
        } else {
            // Taken before: a change made while the rows are built draws
            // them again.
            m_builtAt = at;
            ++m_listRebuilds;
            if (m_draw.list)
                m_draw.list();
            m_drawnArticles = m_state.list().articles();
        }
    }
    if ((parts & restPart) && m_draw.rest)
        m_draw.rest();
}

} // namespace quillmar
