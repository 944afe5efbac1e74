/*
 * Compares the state's three tab flags with copies kept from the previous change and carries out
 * what follows from those that differ.
 */
#include "window/tab_handlers.h"

#include "platform/defaults.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {

// The copies start from the current flags, so the first unrelated change is not taken for a tab
// switch.
TabHandlers::TabHandlers(WindowState& state, QObject* parent)
    : QObject(parent), m_state(state), m_showArchive(state.fields().showArchive),
      m_showStarred(state.fields().showStarred), m_showHighlights(state.fields().showHighlights)
{
    connect(&state, &WindowState::changed, this, &TabHandlers::check);
}

void TabHandlers::check()
{
    const WindowFields& f = m_state.fields();
    const bool archive = f.showArchive != m_showArchive;
    const bool starred = f.showStarred != m_showStarred;
    const bool highlights = f.showHighlights != m_showHighlights;
    if (!archive && !starred && !highlights)
        return;
    // The copies are renewed before the updates below. Those announce a change that leads back
    // into check(), where an old copy would look like another switch and repeat the work.
    m_showArchive = f.showArchive;
    m_showStarred = f.showStarred;
    m_showHighlights = f.showHighlights;
    if (archive) {
        m_state.update([](WindowFields& f) { f.selection.reset(); });
        setting::archiveShowing.set(m_showArchive);
    }
    if (starred)
        m_state.update([](WindowFields& f) { f.selection.reset(); });
    if (highlights) {
        if (m_showHighlights)
            Defaults::shared().setValue(QStringLiteral("highlightsOpened"), true);
        else
            m_state.update([](WindowFields& f) { f.jumpTo.reset(); });
    }
}

} // namespace quillmar
