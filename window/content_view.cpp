#include "window/content_view.h"

#include "list/runs.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "store/library.h"
#include "window/window_settings.h"
#include "window/window_state.h"

namespace quillmar {

ContentView::ContentView(WindowState& state, Library* library, Services services, QObject* parent)
    : QObject(parent), m_state(state), m_library(library), m_services(std::move(services)),
      m_opener(m_services.desktop, [library = QPointer<Library>(library)](const QUrl& address) {
          return library ? library->fileURL(address) : QUrl();
      })
{
    m_shelf = new DailyShelf(state, library, [this](const QUrl& address) { m_opener.open(address); }, this);
    connect(m_shelf, &DailyShelf::motion, this, &ContentView::motion);
    m_scrollTarget = state.fields().scrollTarget;
    connect(&state, &WindowState::changed, this, [this] {
        // The selection moved some other way: the next step is no step back.
        if (m_lastStep && m_state.fields().selection != m_lastStep->to)
            m_lastStep.reset();
        // A result chosen is chosen for the search open now.
        if (!m_state.fields().finding)
            m_searchChoice.reset();
        const std::optional<QString> target = m_state.fields().scrollTarget;
        if (target == m_scrollTarget)
            return;
        m_scrollTarget = target;
        // A change to none scrolls nowhere, and the target is not cleared.
        if (target) {
            emit motion(motion::scroll);
            emit scrollRequested(*target);
        }
    });
}

std::optional<Article> ContentView::selectedArticle() const
{
    if (!m_library)
        return std::nullopt;
    return m_library->article(m_state.fields().selection);
}

// One field or the list has the keys at a time.
void ContentView::focusList()
{
    m_state.update([](WindowFields& f) {
        f.listFocused = true;
        f.findFocused = false;
        f.linkFocused = false;
    });
}

void ContentView::setListFocused(bool focused)
{
    if (focused)
        focusList();
    else
        m_state.update([](WindowFields& f) { f.listFocused = false; });
}

// ---- Search row ----

void ContentView::startSearch()
{
    if (!setting::showSidebar.get()) {
        emit motion(motion::sidebar);
        setting::showSidebar.set(true);
    }
    if (m_state.fields().adding)
        closeAddLink();
    m_state.update([](WindowFields& f) { f.finding = true; });
    if (m_services.timers) {
        m_services.timers->after(kFocusDelay, [self = QPointer<ContentView>(this)] {
            if (self && self->m_state.fields().finding)
                self->setFindFocused(true);
        });
    }
}

void ContentView::setQuery(const QString& query)
{
    m_state.update([&](WindowFields& f) { f.query = query; });
}

void ContentView::submitSearch()
{
    // Typed fast on a busy machine, Return may come before a worker has
    // looked through the whole library for the text typed.
    m_state.list().completeSearch();
    const ArticleRefs& order = m_state.list().listOrder();
    if (order.isEmpty())
        return;
    QString chosen = order.first()->id;
    if (m_searchChoice && m_searchChoice->query == m_state.fields().query) {
        for (const Article* article : order) {
            if (article->id == m_searchChoice->id) {
                chosen = article->id;
                break;
            }
        }
    }
    m_state.update([&](WindowFields& f) {
        f.selection = chosen;
        f.listFocused = true;
        f.findFocused = false;
        // The result's passage is asked for, also in the article already
        // open, where the search has only been shown so far.
        ++f.jumpAgain;
    });
}

void ContentView::stepSearchResult(int step)
{
    moveSelection(step);
    if (const std::optional<QString>& selection = m_state.fields().selection)
        m_searchChoice = SearchChoice{m_state.fields().query, *selection};
}

void ContentView::cancelSearch()
{
    m_state.update([](WindowFields& f) {
        f.finding = false;
        f.query.clear();
        f.listFocused = true;
        f.findFocused = false;
    });
}

void ContentView::closeSearchFromReader()
{
    if (!m_state.fields().finding)
        return;
    m_state.update([](WindowFields& f) {
        f.finding = false;
        f.query.clear();
        f.findFocused = false;
    });
}

void ContentView::setFindFocused(bool focused)
{
    m_state.update([&](WindowFields& f) {
        f.findFocused = focused;
        if (focused)
            f.listFocused = f.linkFocused = false;
    });
}

// ---- Selection ----

namespace {

// The step's target in a sequence of `count`: from `current` clamped to
// both ends; without a current position the last for a step below 1, else
// the first.
qsizetype steppedPosition(std::optional<qsizetype> current, int step, qsizetype count)
{
    if (!current)
        return step < 1 ? count - 1 : 0;
    return std::clamp<qsizetype>(*current + step, 0, count - 1);
}

} // namespace

void ContentView::moveSelection(int step)
{
    const WindowFields& fields = m_state.fields();
    if (fields.showHighlights) {
        const QList<HighlightStop> stops = highlightStops(highlightGroups());
        if (stops.isEmpty())
            return;
        std::optional<qsizetype> current;
        if (fields.selection && fields.jumpTo) {
            for (qsizetype i = 0; i < stops.size(); ++i) {
                if (stops[i].articleID == *fields.selection && stops[i].text == *fields.jumpTo) {
                    current = i;
                    break;
                }
            }
        }
        const HighlightStop target = stops[steppedPosition(current, step, stops.size())];
        m_state.update([&](WindowFields& f) {
            f.jumpTo = target.text;
            f.selection = target.articleID;
        });
        return;
    }
    const ArticleRefs& order = m_state.list().listOrder();
    if (order.isEmpty())
        return;
    // A step goes to the row beside the selection as the list shows it now.
    // A step straight back goes where the last one came from, wherever the
    // list has moved that row since (a run that caught up, an article that
    // arrived between them), as long as it is still listed.
    std::optional<qsizetype> current;
    std::optional<qsizetype> origin;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (fields.selection && order[i]->id == *fields.selection)
            current = i;
        if (m_lastStep && order[i]->id == m_lastStep->from)
            origin = i;
    }
    const bool back = m_lastStep && fields.selection == m_lastStep->to && origin &&
                      (step < 0) != (m_lastStep->step < 0);
    const qsizetype target = back ? *origin : steppedPosition(current, step, order.size());
    if (current == target)
        return;
    const QString id = order[target]->id;
    if (fields.selection)
        m_lastStep = Step{*fields.selection, id, step};
    else
        m_lastStep.reset();
    m_state.update([&](WindowFields& f) {
        f.selection = id;
        f.scrollTarget = id;
    });
}

void ContentView::turnPageOrMove(int delta)
{
    // A Daily preview is no saved article: the selection moves.
    if (!selectedArticle()) {
        moveSelection(delta);
        return;
    }
    if (m_services.turnPage)
        m_services.turnPage(delta);
}

void ContentView::selectNextAfterRemoving(const QString& id)
{
    if (m_state.fields().selection != id)
        return;
    const ArticleRefs& order = m_state.list().listOrder();
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i]->id == id) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    std::optional<QString> next;
    if (at + 1 < order.size())
        next = order[at + 1]->id;
    else if (at > 0)
        next = order[at - 1]->id;
    m_state.update([&](WindowFields& f) { f.selection = next; });
}

// ---- The list ----

void ContentView::tapArticle(const Article& article)
{
    // A file the synced folder is still bringing cannot be read yet.
    if (article.arriving)
        return;
    // A result chosen during a search: the reader brings its match into
    // view for the person, and that is their place, also in the article
    // already shown (as for a highlight chosen again).
    const bool asked = m_state.list().trimmedQuery().has_value();
    m_state.update([&](WindowFields& f) {
        if (asked)
            ++f.jumpAgain;
        f.selection = article.id;
        f.listFocused = true;
        f.findFocused = f.linkFocused = false;
    });
}

bool ContentView::hasArticleMenu(const Article& article)
{
    return !article.arriving;
}

QList<HighlightGroup> ContentView::highlightGroups()
{
    ListModel& list = m_state.list();
    const QString& query = m_state.fields().query;
    if (!m_groups || m_groups->revision != list.revision() || m_groups->query != query)
        m_groups = GroupsMade{list.revision(), query, quillmar::highlightGroups(list.articles(), query)};
    return m_groups->groups;
}

ListRows ContentView::listRows()
{
    const WindowFields& fields = m_state.fields();
    ListRowInputs in;
    in.finding = fields.finding;
    in.adding = fields.adding;
    if (m_library) {
        in.pending = m_library->pending();
        in.audio = m_library->audio();
        // Articles arriving or leaving slide the rows around them.
        const qsizetype articles = m_library->articles().size();
        if (m_shownArticles && *m_shownArticles != articles)
            emit motion(motion::articleCount);
        m_shownArticles = articles;
    }
    in.dailyReadsTry = settingBool(QStringLiteral("dailyReadsTry"));
    in.compactList = setting::compactList.get();
    in.sidebarWidth = sidebarWidthSetting();
    in.voiceEngine = setting::voiceEngine.get();
    in.wordsPerMinute = Defaults::shared().number(setting::wordsPerMinute.name(), 0);
    in.listSeen = previousListSeen();
    in.isFollowing = m_follows.isFollowing;
    if (m_follows.readPace) {
        const PublicationServices::Pace pace = m_follows.readPace();
        in.isFastPublisher = pace.isFast;
        in.isPacedPublisher = pace.isPaced;
    }
    if (in.dailyReadsTry) {
        in.daily = m_shelf->rows();
        in.dailyFolded = m_shelf->folded();
    }
    return quillmar::listRows(m_state.list(), in);
}

void ContentView::withFoldAnimation(const std::function<void()>& action)
{
    emit motion(motion::fold);
    action();
}

void ContentView::toggleRun(const QString& runID)
{
    withFoldAnimation([&] { m_state.toggleRun(runID); });
}

} // namespace quillmar
