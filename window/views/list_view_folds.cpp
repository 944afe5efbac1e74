// Folds under the selection: a run folded away from the article being
// read opens again, and the held runs catch up when the list is seen anew.
#include "list/runs.h"
#include "window/content_view.h"
#include "window/views/list_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <algorithm>

namespace quillmar {

void ListView::unfoldForSelection()
{
    const std::optional<QString> selection = m_state.fields().selection;
    const std::optional<Runs>& runs = m_state.list().runs();
    std::optional<std::pair<QString, QString>> seen;
    if (selection && runs) {
        const std::pair<const QString&, const ArticleRefs&> all[] = {
            {run::carry, runs->carry}, {run::saved, runs->saved}, {run::follow, runs->follow}};
        for (const auto& [name, articles] : all) {
            if (std::any_of(articles.begin(), articles.end(), [&](const Article* a) { return a->id == *selection; })) {
                seen = std::pair{*selection, name};
                break;
            }
        }
    }
    const bool arrived = seen && seen != m_selectionRun;
    m_selectionRun = seen;
    const QStringList folded = commaItems(setting::foldedRuns.get());
    const QStringList foldedBefore = std::exchange(m_foldedSeen, folded);
    if (!seen || !folded.contains(seen->second))
        return;
    const ArticleRefs& order = m_state.list().listOrder();
    if (std::any_of(order.begin(), order.end(), [&](const Article* a) { return a->id == seen->first; }))
        return;
    // The run was folded with the article already in it, by this change: the
    // person folded it over the article, and it stays so.
    if (seen == m_foldedOver || (!arrived && !foldedBefore.contains(seen->second))) {
        m_foldedOver = seen;
        return;
    }
    // After this change has been drawn through: unfolding reads the rows again.
    QMetaObject::invokeMethod(
        this,
        [this, name = seen->second] {
            if (commaItems(setting::foldedRuns.get()).contains(name))
                m_content.toggleRun(name);
        },
        Qt::QueuedConnection);
}

void ListView::catchUpRuns()
{
    if (!m_state.list().catchUp())
        return;
    refresh();
    if (const std::optional<QString> selection = m_state.fields().selection)
        scrollToKey(*selection, false);
}

} // namespace quillmar
