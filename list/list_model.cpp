#include "list/list_model.h"

#include "list/runs.h"
#include "list/search_text.h"
#include "platform/defaults.h"
#include "store/library.h"

namespace quillmar {
namespace {

const QString kWordsPerMinute = QStringLiteral("wordsPerMinute");
const QString kRecentlyOpened = QStringLiteral("recentlyOpened");

} // namespace

ListModel::ListModel(QObject* parent) : QObject(parent)
{
    // The list reads these two settings itself at each computation.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (key == kWordsPerMinute || key == kRecentlyOpened)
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

void ListModel::setArticles(const QList<Article>& articles, const QStringList& publicationOrder)
{
    m_articles = articles;
    m_order = publicationOrder;
    m_lastHits.reset();
    invalidate();
}

void ListModel::setState(const ListState& state)
{
    if (state == m_state)
        return;
    ListState before = m_state;
    m_state = state;
    before.selection = state.selection;
    if (before == state) {
        // Only the selection moved: nothing but the next title depends on it.
        emit changed();
        return;
    }
    invalidate();
}

void ListModel::invalidate()
{
    m_fresh = false;
    m_groupsFresh = false;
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
    in.wordsPerMinute = Defaults::shared().number(kWordsPerMinute, 0);
    in.recentlyOpened = recentlyOpened();
    return in;
}

void ListModel::compute()
{
    if (m_fresh)
        return;
    const ListInputs in = inputs();
    const std::optional<QString> q = quillmar::trimmedQuery(m_state.query);
    const bool textSearch = q && !(q->startsWith(u'#') && normalizeTag(*q));
    if (textSearch) {
        m_index.update(m_articles);
        SearchHits hits = m_index.find(*q, m_lastHits ? &*m_lastHits : nullptr);
        const QList<qsizetype> indexes = hits.indexes();
        m_visible = quillmar::visibleArticles(in, &indexes);
        m_lastHits = std::move(hits);
    } else {
        m_visible = quillmar::visibleArticles(in);
        m_lastHits.reset();
    }
    m_runs = runsOf(in, m_visible);
    // The grouped order without runs is made of the groups; the runs group
    // their own parts.
    m_groupsFresh = false;
    if (!m_runs && m_state.groupByPublication) {
        m_groups = groupedBySource(m_visible, m_order);
        m_groupsFresh = true;
    }
    m_listOrder = listOrderOf(in, m_visible, m_runs, m_groupsFresh ? m_groups : QList<PublicationGroup>{});
    m_fresh = true;
}

const ArticleRefs& ListModel::visibleArticles()
{
    compute();
    return m_visible;
}

const std::optional<Runs>& ListModel::runs()
{
    compute();
    return m_runs;
}

const QList<PublicationGroup>& ListModel::publicationGroups()
{
    compute();
    if (!m_groupsFresh) {
        m_groups = groupedBySource(m_visible, m_order);
        m_groupsFresh = true;
    }
    return m_groups;
}

const ArticleRefs& ListModel::listOrder()
{
    compute();
    return m_listOrder;
}

std::optional<QString> ListModel::nextArticleTitle()
{
    return quillmar::nextArticleTitle(listOrder(), m_state.selection);
}

std::optional<QString> ListModel::searchSnippet(const Article& article) const
{
    return quillmar::searchSnippet(article, m_state.query);
}

} // namespace quillmar
