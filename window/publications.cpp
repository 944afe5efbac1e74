/*
 * Holds the part of ContentView behind the list's publication headers: following, deleting,
 * reordering by drag and learning a publisher's pace. Questions and failures for the user travel
 * through WindowFields: one call sets a field such as deletingPublication, and a confirm or
 * dismiss call clears it. The follow service is a set of functions in m_follows that may be unset,
 * so they are tested before use. The two coroutines keep a QPointer to the view, which may be gone
 * when they resume.
 */
#include "list/publication_groups.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {

void ContentView::setPublicationServices(PublicationServices services)
{
    m_follows = std::move(services);
}

void ContentView::setDailyOperations(DailyShelfOperations operations)
{
    m_shelf->setOperations(std::move(operations));
}

// ---- Publication sections ----

void ContentView::togglePublicationFold(const QString& name)
{
    // Flips the stored fold also while a search keeps every section open.
    withFoldAnimation([&] { setting::closedPublications.set(toggledLine(name, setting::closedPublications.get())); });
}

PublicationMenu ContentView::publicationMenu(const PublicationHeaderRow& header)
{
    // A header without a source is never asked about and counts as not followed.
    const bool followed = header.source && m_follows.isFollowing && m_follows.isFollowing(header.name);
    std::optional<QUrl> address;
    if (header.newest) {
        const ArticleRefs first{&*header.newest};
        address = publicationWebAddress(first);
    }
    const bool sections = address && m_follows.offersSections && m_follows.offersSections(*address);
    return quillmar::publicationMenu(header.name, header.source.has_value(), followed, sections);
}

void ContentView::setPublicationFollowed(bool on, const QString& name, const std::optional<QUrl>& source)
{
    if (!on) {
        if (m_follows.unfollowSource)
            m_follows.unfollowSource(name);
        return;
    }
    // Without a source there is no address to follow, so the request ends here and cannotFollow
    // stays as it was.
    if (source && m_follows.followSource)
        followInTurn(name, *source);
}

// The arguments are taken by value because the coroutine goes on after setPublicationFollowed()
// has returned, when references to its parameters may no longer hold.
QCoro::Task<> ContentView::followInTurn(QString name, QUrl source)
{
    QPointer<ContentView> self = this;
    const bool followed = co_await m_follows.followSource(name, source);
    // The view is tested before m_state is touched.
    if (self && !followed)
        m_state.update([&](WindowFields& f) { f.cannotFollow = name; });
}

void ContentView::askDeletePublication(const QString& name)
{
    // Only records the question; confirmDeletePublication() reads the name back from here.
    m_state.update([&](WindowFields& f) { f.deletingPublication = name; });
}

bool ContentView::dropPublication(const QStringList& items, const QString& name)
{
    const QStringList shown = shownPublicationNames(m_state.list());
    const std::optional<QString> dragged = droppedPublication(items, shown);
    if (!dragged)
        return false;
    // A recognised publication counts as dropped even when there is no library to move it in.
    if (m_library)
        m_library->movePublication(*dragged, name, shown);
    return true;
}

void ContentView::setDropTarget(bool targeted, const QString& name)
{
    const std::optional<QString> target = dropTargetAfter(m_state.fields().dropTarget, name, targeted);
    m_state.update([&](WindowFields& f) { f.dropTarget = target; });
}

qsizetype ContentView::deletingPublicationCount() const
{
    const std::optional<QString>& name = m_state.fields().deletingPublication;
    return name && m_library ? m_library->articlesOfPublication(*name).size() : 0;
}

void ContentView::confirmDeletePublication()
{
    if (const std::optional<QString> name = m_state.fields().deletingPublication; name && m_library) {
        // The ids are collected before the first deletion, so the deleting loop does not depend on
        // a list of articles that is changing.
        QStringList ids;
        for (const Article& article : m_library->articlesOfPublication(*name))
            ids.append(article.id);
        // The reader lets go of a deleted article before its file goes.
        if (m_state.fields().selection && ids.contains(*m_state.fields().selection))
            m_state.update([](WindowFields& f) { f.selection.reset(); });
        // Hundreds of articles reach the views as one change.
        const Library::Batch batch(*m_library);
        for (const QString& id : ids)
            m_library->deleteArticle(id);
    }
    // Runs without a name or a library too, so the question closes in either case.
    dismissDeletePublication();
}

void ContentView::dismissDeletePublication()
{
    m_state.update([](WindowFields& f) { f.deletingPublication.reset(); });
}

void ContentView::dismissCannotFollow()
{
    m_state.update([](WindowFields& f) { f.cannotFollow.reset(); });
}

void ContentView::headersShown(const QList<QUrl>& sources)
{
    QSet<QString> shown;
    for (const QUrl& source : sources)
        shown.insert(source.toString());
    m_headersShown = shown;
    // Headers gone from the screen stop waiting; their measurement may
    // still finish and record the pace.
    m_paceWaits.intersect(shown);
    if (!m_follows.learnPace || !m_follows.readPace)
        return;
    // Read when the first source that is not already waiting turns up, then reused for the rest of
    // this call. If all sources are waiting, the settings are not read.
    std::optional<PublicationServices::Pace> pace;
    for (const QUrl& source : sources) {
        if (m_paceWaits.contains(source.toString()))
            continue;
        if (!pace)
            pace = m_follows.readPace();
        if (pace->isPaced && pace->isPaced(source))
            continue;
        // Entered before the task starts: a QCoro task runs at once up to its first suspension,
        // and one that finishes straight away must find its entry to remove.
        m_paceWaits.insert(source.toString());
        learnPace(source);
    }
}

QStringList ContentView::paceWaits() const
{
    QStringList waits(m_paceWaits.begin(), m_paceWaits.end());
    // A QSet has no fixed order; sorting gives equal sets equal lists.
    waits.sort();
    return waits;
}

QCoro::Task<> ContentView::learnPace(QUrl source)
{
    QPointer<ContentView> self = this;
    // Nothing of this object may be used after the wait until self has been tested.
    co_await m_follows.learnPace(source);
    // A wait cannot be cancelled: a header that left meanwhile drops the answer.
    if (!self || !self->m_paceWaits.remove(source.toString()))
        co_return;
    emit self->paceLearned();
}

} // namespace quillmar
