#include "window/daily_shelf.h"

#include "store/library.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {

DailyShelf::DailyShelf(WindowState& state, Library* library, std::function<void(const QUrl&)> openOutside,
                       QObject* parent)
    : QObject(parent), m_state(state), m_library(library), m_openOutside(std::move(openOutside))
{
    // The window redraws on its state and on the list's articles; a
    // suggestion kept back, declined or newly picked changes neither.
    if (library)
        connect(&library->daily(), &Daily::changed, this, &DailyShelf::marksChanged);
}

void DailyShelf::setOperations(DailyShelfOperations operations)
{
    m_operations = std::move(operations);
    if (!m_library)
        return;
    // The shelf hears of a fetched preview only through the library's
    // previews: their number changing is the sign.
    m_previewCount = m_library->previews().size();
    if (m_watchingPreviews)
        return;
    m_watchingPreviews = true;
    connect(m_library, &Library::changed, this, [this] {
        if (!m_library || m_library->previews().size() == m_previewCount)
            return;
        m_previewCount = m_library->previews().size();
        previewsChanged();
    });
}

std::optional<Article> DailyShelf::article(const DailyRead& item) const
{
    return m_library ? m_library->articleForURL(item.url) : std::nullopt;
}

QList<DailyRowValues> DailyShelf::rows()
{
    if (!m_library)
        return {};
    const Daily& daily = m_library->daily();
    DailyRowInputs in;
    in.items = daily.items();
    // Suggestions arriving or leaving slide the list below them.
    if (m_shownCount && *m_shownCount != in.items.size())
        emit motion(motion::dailyCount);
    m_shownCount = in.items.size();
    in.praisedURLs = daily.state().praisedURLs;
    in.selection = m_state.fields().selection;
    in.pending = m_library->pending();
    in.marks = m_marks;
    DailyLookups lookups;
    lookups.article = [library = m_library.data()](const QUrl& url) { return library->articleForURL(url); };
    lookups.preview = m_operations.findPreview;
    return dailyRowValues(in, lookups);
}

bool DailyShelf::folded() const
{
    return setting::dailyFolded.get();
}

void DailyShelf::toggleFold()
{
    emit motion(motion::fold);
    setting::dailyFolded.set(!setting::dailyFolded.get());
}

void DailyShelf::select(const QString& id)
{
    m_state.update([&](WindowFields& f) { f.selection = id; });
}

// The marks live outside the window's fields: the rows read them at the
// next redraw.
void DailyShelf::marksChanged()
{
    m_state.touch();
}

void DailyShelf::tap(const DailyRead& item)
{
    if (const std::optional<Article> saved = article(item)) {
        select(saved->id);
        return;
    }
    if (const std::optional<Article> preview =
            m_operations.findPreview ? m_operations.findPreview(item.url) : std::nullopt) {
        select(preview->id);
        return;
    }
    m_marks.fetching = item.url;
    open(item);
}

void DailyShelf::save(const DailyRead& item)
{
    if (m_operations.findPreview && m_operations.findPreview(item.url)) {
        keep(item);
        return;
    }
    m_marks.fetching = item.url;
    open(item);
    // Kept once the preview arrives; a fetch that fails drops the keep
    // (see fetch).
    if (m_marks.fetching == item.url)
        m_marks.keepNext = item.url;
    marksChanged();
}

void DailyShelf::keep(const DailyRead& item)
{
    if (!m_operations.keep)
        return;
    if (const std::optional<Article> kept = m_operations.keep(item))
        select(kept->id);
}

void DailyShelf::open(const DailyRead& item)
{
    fetch(item);
}

QCoro::Task<> DailyShelf::fetch(DailyRead item)
{
    if (!m_operations.fetchPreview)
        co_return;
    QPointer<DailyShelf> self = this;
    const std::optional<Article> preview = co_await m_operations.fetchPreview(item.url);
    if (!self)
        co_return;
    if (preview) {
        // A keep asked for while it loaded ran as the preview arrived,
        // before this resumed, and removed the preview: the kept article
        // stays selected.
        const std::optional<Article> saved = self->article(item);
        self->select(saved ? saved->id : preview->id);
        co_return;
    }
    // No preview will come for this address: the row stops spinning and a
    // keep asked for meanwhile is dropped, rather than carried out days
    // later when a preview of it happens to arrive.
    if (self->m_marks.fetching == item.url)
        self->m_marks.fetching.reset();
    if (self->m_marks.keepNext == item.url)
        self->m_marks.keepNext.reset();
    self->marksChanged();
}

void DailyShelf::previewsChanged()
{
    if (!m_library || !m_operations.findPreview)
        return;
    const QList<DailyRead> items = m_library->daily().items();
    for (const DailyRead& item : items) {
        if (!m_operations.findPreview(item.url))
            continue;
        if (m_marks.fetching == item.url)
            m_marks.fetching.reset();
        if (m_marks.keepNext == item.url) {
            m_marks.keepNext.reset();
            keep(item);
        }
    }
    marksChanged();
}

void DailyShelf::praise(const QUrl& url)
{
    if (m_operations.praise)
        m_operations.praise(url);
}

void DailyShelf::decline(const DailyRead& item)
{
    if (!m_operations.decline)
        return;
    emit motion(motion::decline);
    m_operations.decline(item);
}

void DailyShelf::openInBrowser(const DailyRead& item)
{
    // A suggestion's address comes from a page: only a web address opens.
    const QString scheme = item.url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && m_openOutside)
        m_openOutside(item.url);
}

} // namespace quillmar
