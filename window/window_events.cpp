/*
 * Carries out what follows from events in the window: a changed selection, a link to open, an
 * article to read at start, and the application becoming active. Opening an article here means
 * setting the selection in WindowState; the state's changed signal then leads to
 * selectionChanged(), which brings the speaker and the last-open setting into line. `m_selection`
 * holds the selection last handled, so changes to other fields are ignored. The services may be
 * absent, and each is tested before use.
 */
#include "window/window_events.h"

#include "list/runs.h"
#include "platform/defaults.h"
#include "reader/saved_link.h"
#include "store/library.h"
#include "window/window_services.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {

WindowEvents::WindowEvents(WindowState& state, Library* library, Speaker& speaker, Services services, QObject* parent)
    : QObject(parent), m_state(state), m_library(library), m_speaker(speaker), m_services(std::move(services)),
      m_selection(state.fields().selection)
{
    connect(&state, &WindowState::changed, this, [this] {
        if (m_state.fields().selection == m_selection)
            return;
        // Stored before the handler runs, so a further change signal raised from inside it finds
        // the selection already handled.
        m_selection = m_state.fields().selection;
        selectionChanged();
    });
}

void WindowEvents::showTab(const QString& title)
{
    // One update sets all three flags, so no two tabs are on at once. "Reading" matches none of
    // the titles and is shown by all three being false.
    m_state.update([&](WindowFields& f) {
        f.showHighlights = title == QLatin1String("Highlights");
        f.showStarred = title == QLatin1String("Starred");
        f.showArchive = title == QLatin1String("Archive");
        f.tagged.reset();
    });
}

// A given id wins over the stored one.
void WindowEvents::openReadOnOpen(const std::optional<QString>& given)
{
    std::optional<QString> id = given;
    if (!id) {
        const QString stored = Defaults::shared().string(QStringLiteral("readOnOpen"));
        if (stored.isEmpty())
            return;
        id = stored;
    }
    if (!m_library)
        return;
    const std::optional<Article> article = m_library->article(id);
    if (!article)
        return;
    // Removed only once the article has been found, so a request that could not be met yet stays
    // stored for another try.
    Defaults::shared().remove(QStringLiteral("readOnOpen"));
    // The tab first, in an update of its own: its handlers clear the
    // selection as they run, before the article is selected.
    showTab(QStringLiteral("Reading"));
    const QString chosen = *id;
    m_state.update([&](WindowFields& f) { f.selection = chosen; });
    if (!m_services.timers)
        return;
    m_services.timers->after(kListenAfterReadOnOpen, [self = QPointer<WindowEvents>(this), chosen,
                                                      language = article->lang] {
        // Only while its article is still the one shown.
        if (!self || self->m_state.fields().selection != chosen)
            return;
        // Toggled only from idle, so listening that was started during the delay is left as it is.
        if (self->m_speaker.state() == Speaker::State::idle)
            self->m_speaker.toggle(language);
    });
}

QCoro::Task<std::optional<Article>> WindowEvents::openURL(QString link)
{
    const std::optional<QUrl> address = savedLinkURL(link);
    if (!address)
        co_return std::nullopt;
    // The tab changes before the link is saved, so it stays on Reading even if the saving fails.
    showTab(QStringLiteral("Reading"));
    // Held in a variable: g++ 12 mishandles temporaries that live across a
    // co_await.
    QCoro::Task<std::optional<Article>> saving = saveAndSelect(*address);
    co_return co_await saving;
}

QCoro::Task<std::optional<Article>> WindowEvents::saveAndSelect(QUrl address)
{
    if (!m_services.saveLink)
        co_return std::nullopt;
    QPointer<WindowEvents> self(this);
    const std::optional<Article> saved = co_await m_services.saveLink(address);
    // This object may be destroyed while the link is being saved; its members are out of reach
    // then, but the caller still gets the article.
    if (!self || !saved)
        co_return saved;
    const QString id = saved->id;
    m_state.update([&](WindowFields& f) { f.selection = id; });
    co_return saved;
}

void WindowEvents::selectionChanged()
{
    const std::optional<QString> id = m_state.fields().selection;
    noteRecentlyOpened(id);
    // `advancing` excuses a single change of selection from stopping the speaker and is used up
    // here; the next change without it stops the listening.
    if (m_speaker.advancing)
        m_speaker.advancing = false;
    else
        m_speaker.stop();
    m_speaker.article = m_library ? m_library->articleOrPreview(id) : std::nullopt;
    // Neither a preview nor a cleared selection overwrites the last open article.
    if (id && !id->startsWith(QLatin1String("preview-")))
        setting::lastOpen.set(*id);
}

void WindowEvents::audioMade()
{
    if (m_library)
        m_library->refreshAudio();
}

void WindowEvents::refreshListScale()
{
    m_state.refreshListScale();
}

void WindowEvents::checkFollowsWhenActive()
{
    // Whichever comes first, the start-up task's check or this activation,
    // both belong to the one start.
    const bool first = !m_activated;
    m_activated = true;
    if (first)
        return;
    if (m_services.checkFollows)
        m_services.checkFollows();
}

void WindowEvents::becameActive()
{
    m_speaker.recheckVoices();
    if (m_services.refreshDaily)
        m_services.refreshDaily();
    const int keepDays = setting::archiveKeepDays.get();
    if (keepDays < 1 || !m_library)
        return;
    const std::optional<Article> selected = m_library->article(m_state.fields().selection);
    // The cast widens the product before it is formed: 30 days give 2,592,000 seconds, but from
    // 24,856 days on a 32-bit int would overflow.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-qint64(keepDays) * 86400);
    // An article past the limit is deselected before the purge, so the window is not left showing
    // one that is being removed.
    if (selected && selected->archivedAt && *selected->archivedAt < limit)
        m_state.update([](WindowFields& f) { f.selection.reset(); });
    // One change for the views, and one copy of the library's list.
    const Library::Batch batch(*m_library);
    m_library->purgeOldArchived(keepDays);
    m_library->archiveOldFollowArrivals(setting::arrivedKeepDays.get());
}

} // namespace quillmar
