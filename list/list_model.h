#pragma once

#include "list/list_rules.h"
#include "list/search_index.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <optional>

namespace quillmar {

class Library;

// The list's values, worked out in one pass.
struct ListValues {
    ArticleRefs visible;
    std::optional<Runs> runs;
    std::optional<QList<PublicationGroup>> groups; // made here when the order needs them
    // Grouped runs: each run's groups, made once for the order and the rows.
    std::optional<RunGroups> savedGroups;
    std::optional<RunGroups> followGroups;
    ArticleRefs order;
    std::optional<SearchHits> hits; // of a text search, kept for the next typed character
};

// `in.articles` points into `articles`; the search index is brought in line
// with them before a text search. `previous` are the hits of the search
// before (the same list searched for a shorter text narrows to them).
ListValues computeList(const ListInputs& in, const QList<Article>& articles, SearchIndex& index,
                       const SearchHits* previous = nullptr);

// The reading list's derived values for one window: what the tab, tag,
// search and budget let through, the runs, the publication groups, the order
// the list presents and the next title. The window hands it its state; the
// articles come from the library (or, in tests, are given directly).
//
// Values are worked out when first read after a change and kept until the
// next one, so the views can read them as often as they draw. The article
// pointers they hold stay valid until `changed()` is next emitted. Main
// thread only.
class ListModel final : public QObject {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);

    // Follows the library's articles and publication order from now on.
    void observe(Library* library);
    // The articles (newest saved first) and publication order, given directly.
    void setArticles(const QList<Article>& articles, const QStringList& publicationOrder);

    // The library's articles, newest saved first, archived ones included.
    const QList<Article>& articles() const { return m_articles; }
    // The publication order the groups follow (lower-cased names).
    const QStringList& publicationOrder() const { return m_order; }

    void setState(const ListState& state);
    const ListState& state() const { return m_state; }

    std::optional<QString> trimmedQuery() const;
    bool isNarrowed() const;
    const ArticleRefs& visibleArticles();
    // A text search that has not yet looked through every article: the
    // rest are being folded on a worker, and the list answers again then.
    bool searching();
    const std::optional<Runs>& runs();
    const QList<PublicationGroup>& publicationGroups();
    const ArticleRefs& listOrder();
    std::optional<QString> nextArticleTitle();
    // Folds the articles' texts for searching on a worker thread, so the
    // first typed character does not wait for the whole library (the window
    // calls it when its search row opens). A search typed before it is done
    // answers with the articles folded so far (none at first) and again,
    // with `changed`, once the rest are in; it folds here only a few
    // articles that changed since the last search.
    void prepareSearch();
    bool isSearchPrepared() const { return m_index.isComplete(m_articles); }
    // A text search that has not looked through every article yet does so
    // now, so what asks for the results (Return in the search) acts on those
    // of the text typed: the fold under way is waited for (taken onto this
    // thread if the pool has not started it), and what it left is folded.
    void completeSearch();

    // Opening an article puts it first in "Carry on reading", and reading
    // a little of one brings it into that run. While the person walks the
    // list (only the selection moves) the run keeps the articles and order
    // it had when the walk began, so rows do not move under the selection;
    // it catches up when the walk ends (the selection leaves the run and
    // moves on, or the selected article starts or stops carrying on), when
    // the list changes otherwise (tab, search, folds), when nothing is
    // selected, or when the window calls catchUp (the list shown again).
    // True when the run was held.
    bool catchUp();
    bool isCarryHeld() const { return m_heldCarry.has_value(); }

    // A run's publication groups ("saved" or "follow") while the list is
    // grouped by publication; null otherwise.
    const RunGroups* runGroups(const QString& run);
    // One run as the list presents it, by this window's grouping and folds.
    ArticleRefs inPublicationOrder(const ArticleRefs& run) const;

    // Rises whenever the values above are to be worked out again: rows
    // made at the same revision list the same articles in the same order.
    quint64 revision() const { return m_revision; }
    // Moves on whenever the articles are set anew, whatever else changed.
    quint64 articlesRevision() const { return m_articlesRevision; }

signals:
    // Anything the list shows may have changed: read again.
    void changed();

private:
    void readLibrary();
    void invalidate();
    ListInputs inputs() const;
    const PublicationNames& names() const;
    void compute();

    QPointer<Library> m_library;
    QList<Article> m_articles;
    QStringList m_order;
    // Made when grouping first needs them, until the articles change.
    mutable std::optional<PublicationNames> m_names;
    ListState m_state;
    std::optional<QStringList> m_heldCarry;
    // The two settings each computation reads, kept from their last change
    // (the list is computed again at every change of the library).
    mutable std::optional<QStringList> m_recentlyOpened;
    mutable std::optional<double> m_wordsPerMinute;
    // The last step of the walk left the held run.
    bool m_carryLeft = false;

    bool m_fresh = false;
    quint64 m_revision = 0;
    quint64 m_articlesRevision = 0;
    ListValues m_values;
    SearchIndex m_index;
    bool m_folding = false;
    QPointer<QFutureWatcher<SearchIndex::Texts>> m_foldWatcher;
};

} // namespace quillmar
