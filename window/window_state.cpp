#include "window/window_state.h"

#include "list/runs.h"
#include "platform/defaults.h"
#include "window/list_scale_rule.h"
#include "window/window_settings.h"

namespace quillmar {

WindowState::WindowState(Library* library, QObject* parent) : QObject(parent)
{
    m_fields.listScale = systemListScale();
    m_list.setState(listState());
    m_list.observe(library);
    // A setting changed by another window or the Settings window shows here
    // at once.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (isWindowSetting(key))
            touch();
    });
}

ListState WindowState::listState() const
{
    ListState s;
    s.query = m_fields.query;
    s.budget = m_fields.budget;
    s.showArchive = m_fields.showArchive;
    s.showStarred = m_fields.showStarred;
    s.showHighlights = m_fields.showHighlights;
    s.tagged = m_fields.tagged;
    s.oneList = setting::oneList.get();
    s.groupByPublication = setting::groupByPublication.get();
    s.closedPublications = setting::closedPublications.get();
    s.foldedRuns = setting::foldedRuns.get();
    s.selection = m_fields.selection;
    return s;
}

void WindowState::toggleRun(const QString& runID)
{
    setting::foldedRuns.set(toggledCommaItem(runID, setting::foldedRuns.get()));
}

void WindowState::refreshListScale()
{
    update([](WindowFields& f) { f.listScale = systemListScale(); });
}

void WindowState::apply(WindowFields fields)
{
    if (fields == m_fields)
        return;
    const bool searchOpened = fields.finding && !m_fields.finding;
    WindowFields stepped = m_fields;
    stepped.selection = fields.selection;
    stepped.scrollTarget = fields.scrollTarget;
    if (!(stepped == fields))
        ++m_rowsRevision;
    m_fields = std::move(fields);
    // Fold the library for searching while the user starts typing.
    if (searchOpened)
        m_list.prepareSearch();
    announce();
}

void WindowState::touch()
{
    ++m_rowsRevision;
    announce();
}

void WindowState::announce()
{
    // The list hears first, so views reading it on `changed` see the new state.
    m_list.setState(listState());
    emit changed();
}

} // namespace quillmar
