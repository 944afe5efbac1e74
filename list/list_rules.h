#pragma once

#include "list/article_refs.h"
#include "list/publication_groups.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// The window's fields that decide what the list shows.
struct ListState {
    QString query;
    std::optional<int> budget; // minutes; none means no budget
    bool showArchive = false;
    bool showStarred = false;
    bool showHighlights = false;
    std::optional<QString> tagged;
    bool oneList = false;
    bool groupByPublication = false;
    QString closedPublications;
    QString foldedRuns;
    std::optional<QString> selection;

    bool operator==(const ListState&) const = default;
};

// Everything the list's rules read: the window's fields, the library's
// articles (newest saved first) and publication order, and two settings.
struct ListInputs {
    ListState state;
    ArticleRefs articles;
    QStringList publicationOrder;
    double wordsPerMinute = 0; // as stored; below 80 (or unset, 0) counts as 230
    QStringList recentlyOpened;
    // The carry-on run's ids, held while the person walks the list; none
    // works the run out afresh.
    std::optional<QStringList> heldCarry;
    const PublicationNames* names = nullptr; // of the articles, when worked out already
};

// The three runs of the "Reading" tab.
struct Runs {
    ArticleRefs carry;
    ArticleRefs saved;
    ArticleRefs follow;
};

// The tab lists of the library (library order unless said otherwise).
ArticleRefs starredOf(const ArticleRefs& articles);
ArticleRefs archivedOf(const ArticleRefs& articles); // newest archiving first
ArticleRefs unarchivedOf(const ArticleRefs& articles);

// A budget is set, or there is a search.
bool isNarrowed(const ListState& state);

// Minutes an article counts against a reading-time budget: what is left of a
// started, unread article, else all of it; at least 1.
int budgetMinutes(const Article& article, double wordsPerMinute);

// The articles the tab, tag, search and budget let through. `textHits`, when
// given, are the positions in `in.articles` of the articles whose fields hold
// the search text (from a SearchIndex); without it each article is tested.
ArticleRefs visibleArticles(const ListInputs& in, const QList<qsizetype>* textHits = nullptr);

// The runs of the "Reading" tab; none unless the list shows them (one list,
// another tab, a tag, a search or a budget all turn them off).
std::optional<Runs> runsOf(const ListInputs& in, const ArticleRefs& visible);

// The articles in the order the list presents them, without folded runs and
// folded publications.
// `savedGroups` and `followGroups`, when given, are the runs' groups made
// already (grouped by publication).
ArticleRefs listOrderOf(const ListInputs& in, const ArticleRefs& visible,
                        const std::optional<Runs>& runs,
                        const QList<PublicationGroup>& groups,
                        const RunGroups* savedGroups = nullptr, const RunGroups* followGroups = nullptr);

// The title of the article after the selected one, if any.
std::optional<QString> nextArticleTitle(const ArticleRefs& order, const std::optional<QString>& selection);

} // namespace quillmar
