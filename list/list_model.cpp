#include "list/list_model.h"

#include "list/runs.h"
#include "list/search_text.h"
#include "platform/background_work.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "store/library.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>

namespace quillmar {
namespace {

const QString kWordsPerMinute = QStringLiteral("wordsPerMinute");
const QString kRecentlyOpened = QStringLiteral("recentlyOpened");

// The most text a search folds on the caller's thread before it answers: a
// few articles changed since the last search, never a library (that is
// folded on a worker, and the list answers again once it is in).
constexpr qsizetype kFoldHereCharacters = 200'000;

} // namespace

ListModel::ListModel(QObject* parent) : QObject(parent)
{
    // The list reads these two settings itself, once, and again after each
    // change. A run held for a walk reads no opened articles: each step of
    // the walk notes one, and the run takes them in when it catches up.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (key == kWordsPerMinute)
            m_wordsPerMinute.reset();
        if (key == kRecentlyOpened)
            m_recentlyOpened.reset();
        if (key == kWordsPerMinute || (key == kRecentlyOpened && !m_heldCarry))
            invalidate();
    });
}

void ListModel::observe(Library* library)
{
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (library)
        connect(library, &Library::changed, this, &ListModel::readLibrary);
    readLibrary();
}

void ListModel::readLibrary()
{
    if (!m_library) {
        setArticles({}, {});
        return;
    }
    // The library announces every change with one signal (pending saves,
    // audio, ...); only a new article list or order concerns the list.
    const QList<Article>& articles = m_library->articles();
    if (articles.constData() == m_articles.constData() && articles.size() == m_articles.size()
        && m_library->publicationOrder() == m_order)
        return;
    setArticles(articles, m_library->publicationOrder());
}

namespace {

// Whether the article `id` may carry on in one list and not the other (an
// article missing from a list does not).
bool carryChanged(const QList<Article>& before, const QList<Article>& after, const QString& id)
{
    const auto carries = [&id](const QList<Article>& articles) {
        const auto found = std::find_if(articles.begin(), articles.end(),
                                        [&id](const Article& article) { return article.id == id; });
        return found != articles.end() && carriesOn(*found);
    };
    return carries(before) != carries(after);
}

} // namespace

void ListModel::setArticles(const QList<Article>& articles, const QStringList& publicationOrder)
{
    // The open article just started, or read to its end: the walk is over
    // and the run takes it in or lets it go.
    if (m_heldCarry && m_state.selection && carryChanged(m_articles, articles, *m_state.selection))
        m_heldCarry.reset();
    m_articles = articles;
    ++m_articlesRevision;
    m_names.reset();
    m_order = publicationOrder;
    // The search's hits stay: the next search tests again only the articles
    // whose searched text changed.
    invalidate();
}

void ListModel::setState(const ListState& state)
{
    if (state == m_state)
        return;
    ListState before = m_state;
    before.selection = state.selection;
    if (before == state) {
        // Only the selection moved: nothing but the next title and the
        // held run depend on it. The run is taken as it stands before the
        // selection's article is noted as opened.
        if (!state.selection) {
            m_state = state;
            if (!catchUp())
                emit changed();
            return;
        }
        // The walk left the run: the run catches up once, taken as it stands
        // before the new selection is noted, and holds again for the walk
        // that goes on. It waits for the step after the one that left, so
        // the row the walk came from is still just above or below for a
        // step straight back.
        if (m_heldCarry && m_state.selection) {
            const bool wasIn = m_heldCarry->contains(*m_state.selection);
            const bool isIn = m_heldCarry->contains(*state.selection);
            if (m_carryLeft && !wasIn && !isIn) {
                m_heldCarry.reset();
                m_fresh = false;
                ++m_revision;
            }
            m_carryLeft = wasIn && !isIn;
        } else {
            m_carryLeft = false;
        }
        if (!m_heldCarry) {
            compute();
            if (m_values.runs)
                m_heldCarry = idsOf(m_values.runs->carry);
        }
        m_state = state;
        emit changed();
        return;
    }
    m_heldCarry.reset();
    m_state = state;
    invalidate();
}

bool ListModel::catchUp()
{
    if (!m_heldCarry)
        return false;
    m_heldCarry.reset();
    invalidate();
    return true;
}

void ListModel::invalidate()
{
    m_fresh = false;
    ++m_revision;
    emit changed();
}

std::optional<QString> ListModel::trimmedQuery() const
{
    return quillmar::trimmedQuery(m_state.query);
}

bool ListModel::isNarrowed() const
{
    return quillmar::isNarrowed(m_state);
}

ListInputs ListModel::inputs() const
{
    ListInputs in;
    in.state = m_state;
    in.articles = refsTo(m_articles);
    in.publicationOrder = m_order;
    if (!m_wordsPerMinute)
        m_wordsPerMinute = settingDouble(kWordsPerMinute);
    if (!m_recentlyOpened)
        m_recentlyOpened = recentlyOpened();
    in.wordsPerMinute = *m_wordsPerMinute;
    in.recentlyOpened = *m_recentlyOpened;
    in.heldCarry = m_heldCarry;
    if (m_state.groupByPublication)
        in.names = &names();
    return in;
}

const PublicationNames& ListModel::names() const
{
    if (!m_names)
        m_names = PublicationNames::of(m_articles);
    return *m_names;
}

ListValues computeList(const ListInputs& in, const QList<Article>& articles, SearchIndex& index,
                       const SearchHits* previous)
{
    ListValues values;
    const std::optional<QString> q = quillmar::trimmedQuery(in.state.query);
    const bool textSearch = q && !(q->startsWith(u'#') && normalizeTag(*q));
    if (textSearch) {
        index.updateWithin(articles, kFoldHereCharacters);
        SearchHits hits = index.find(*q, previous);
        const QList<qsizetype> indexes = hits.indexes();
        values.visible = quillmar::visibleArticles(in, &indexes);
        values.hits = std::move(hits);
    } else {
        values.visible = quillmar::visibleArticles(in);
    }
    values.runs = runsOf(in, values.visible);
    // The grouped order without runs is made of the groups; the runs group
    // their own parts.
    if (!values.runs && in.state.groupByPublication)
        values.groups = groupedBySource(values.visible, in.publicationOrder, in.names);
    if (values.runs && in.state.groupByPublication) {
        values.savedGroups = runGroupsOf(values.runs->saved, in.publicationOrder, in.names);
        values.followGroups = runGroupsOf(values.runs->follow, in.publicationOrder, in.names);
    }
    values.order = listOrderOf(in, values.visible, values.runs, values.groups.value_or(QList<PublicationGroup>{}),
                               values.savedGroups ? &*values.savedGroups : nullptr,
                               values.followGroups ? &*values.followGroups : nullptr);
    return values;
}

void ListModel::compute()
{
    if (m_fresh)
        return;
    m_values = computeList(inputs(), m_articles, m_index, m_values.hits ? &*m_values.hits : nullptr);
    m_fresh = true;
    // Articles the search could not fold here yet are folded on a worker.
    if (m_values.hits && !m_values.hits->complete)
        prepareSearch();
}

const ArticleRefs& ListModel::visibleArticles()
{
    compute();
    return m_values.visible;
}

bool ListModel::searching()
{
    compute();
    return m_values.hits && !m_values.hits->complete;
}

const std::optional<Runs>& ListModel::runs()
{
    compute();
    return m_values.runs;
}

const QList<PublicationGroup>& ListModel::publicationGroups()
{
    compute();
    if (!m_values.groups)
        m_values.groups = groupedBySource(m_values.visible, m_order, &names());
    return *m_values.groups;
}

const RunGroups* ListModel::runGroups(const QString& run)
{
    compute();
    const std::optional<RunGroups>& groups = run == run::saved ? m_values.savedGroups : m_values.followGroups;
    return groups ? &*groups : nullptr;
}

const ArticleRefs& ListModel::listOrder()
{
    compute();
    return m_values.order;
}

std::optional<QString> ListModel::nextArticleTitle()
{
    return quillmar::nextArticleTitle(listOrder(), m_state.selection);
}

void ListModel::prepareSearch()
{
    if (m_folding || m_index.isComplete(m_articles))
        return;
    m_folding = true;
    auto* watcher = new QFutureWatcher<SearchIndex::Texts>(this);
    m_foldWatcher = watcher;
    connect(watcher, &QFutureWatcher<SearchIndex::Texts>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_folding = false;
        // Texts folded for a list that has since changed still serve: the
        // next search refolds only the articles that changed.
        if (m_index.isComplete(m_articles))
            return;
        m_index.adopt(watcher->result());
        // A search that answered without them answers again (searching
        // only the articles it did not search before).
        if (m_values.hits && !m_values.hits->complete)
            invalidate();
    });
    // The worker reads its own copies: the list and the entries already made
    // are shared, never changed.
    watcher->setFuture(QtConcurrent::run(
        &backgroundPool(),
        [articles = m_articles, current = m_index.texts()]() mutable {
            return SearchIndex::fold(articles, std::move(current));
        }));
}

void ListModel::completeSearch()
{
    if (!searching())
        return;
    if (m_foldWatcher) {
        m_foldWatcher->waitForFinished();
        if (!m_index.isComplete(m_articles))
            m_index.adopt(m_foldWatcher->result());
    }
    // Texts folded for a list that has changed since, or none under way.
    m_index.update(m_articles);
    invalidate();
}

ArticleRefs ListModel::inPublicationOrder(const ArticleRefs& run) const
{
    return quillmar::inPublicationOrder(run, m_state.groupByPublication, m_order, m_state.closedPublications);
}

} // namespace quillmar
