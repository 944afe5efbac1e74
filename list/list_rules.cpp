/*
 * Works out which articles the list shows and in what order, as plain functions over the inputs
 * handed in. visibleArticles first narrows the library by search, tag, tab and budget; runsOf then
 * cuts that result into runs, or gives none when the list is not split. listOrderOf takes both and
 * flattens them, leaving out what is folded, and nextArticleTitle walks the order that comes out.
 * The lists hold pointers to the caller's articles, so they are good only as long as those
 * articles stay where they are.
 */
#include "list/list_rules.h"

#include "list/runs.h"
#include "list/search_text.h"

#include <QSet>

#include <algorithm>

namespace quillmar {
namespace {

bool hasTagStartingWith(const Article& article, const QString& prefix)
{
    // Case counts, so the prefix has to be written the way the stored tags are. A prefix match
    // lets a tag be found while it is still being typed: "sci" already finds an article tagged
    // "science".
    return std::any_of(article.tags.begin(), article.tags.end(),
                       [&](const QString& tag) { return tag.startsWith(prefix, Qt::CaseSensitive); });
}

} // namespace

ArticleRefs starredOf(const ArticleRefs& articles)
{
    ArticleRefs result;
    for (const Article* article : articles) {
        if (article->starred)
            result.append(article);
    }
    return result;
}

ArticleRefs archivedOf(const ArticleRefs& articles)
{
    ArticleRefs result;
    for (const Article* article : articles) {
        if (article->archivedAt)
            result.append(article);
    }
    // The loop above let in only articles with an archiving time, so both dereferences hold. The
    // sort is stable: articles archived at the same moment keep their library order.
    std::stable_sort(result.begin(), result.end(), [](const Article* a, const Article* b) {
        return *a->archivedAt > *b->archivedAt;
    });
    return result;
}

ArticleRefs unarchivedOf(const ArticleRefs& articles)
{
    ArticleRefs result;
    result.reserve(articles.size());
    for (const Article* article : articles) {
        if (!article->archivedAt)
            result.append(article);
    }
    return result;
}

bool isNarrowed(const ListState& state)
{
    return state.budget.has_value() || trimmedQuery(state.query).has_value();
}

int budgetMinutes(const Article& article, double wordsPerMinute)
{
    // What is left of a started, unread article, else all of it, rounded
    // with halves away from zero, at least 1.
    return article.minutesLeft(wordsPerMinute).value_or(article.readingMinutes(wordsPerMinute));
}

// The order of the branches sets what wins: a search over a tag, a tag over Starred, Starred over
// Archive. Starred and tagged lists keep archived articles; only the last branch drops them.
ArticleRefs visibleArticles(const ListInputs& in, const QList<qsizetype>* textHits)
{
    const ListState& state = in.state;
    const QString q = trimmedQuery(state.query).value_or(QString());

    // A search looks through the whole library, whatever the tab or tag.
    ArticleRefs base;
    if (!q.isEmpty())
        base = in.articles;
    else if (state.tagged) {
        for (const Article* article : in.articles) {
            if (article->tags.contains(*state.tagged))
                base.append(article);
        }
    } else if (state.showStarred)
        base = starredOf(in.articles);
    else if (state.showArchive)
        base = archivedOf(in.articles);
    else
        base = unarchivedOf(in.articles);

    // When normalizeTag gives nothing, the query goes on to the text search below with its "#"
    // still in it.
    if (q.startsWith(u'#')) {
        if (const std::optional<QString> tag = normalizeTag(q)) {
            ArticleRefs tagged;
            for (const Article* article : base) {
                if (hasTagStartingWith(*article, *tag))
                    tagged.append(article);
            }
            return tagged;
        }
    }

    // The Archive tab sets the budget aside, also while searching from it.
    const bool budgeted = state.budget && !state.showArchive;
    auto fits = [&](const Article& article) {
        // The limit is inclusive: a budget of 10 lets a 10-minute article through and stops one of
        // 11. The budget is read only once it is known to be set.
        return !budgeted || *state.budget >= budgetMinutes(article, in.wordsPerMinute);
    };

    ArticleRefs result;
    if (q.isEmpty()) {
        if (!budgeted)
            return base;
        for (const Article* article : base) {
            if (fits(*article))
                result.append(article);
        }
        return result;
    }
    // Here base is the whole library, in the order textHits count in.
    if (textHits) {
        // The hits are positions, so they must have been counted over this very list; after a
        // change to it they would name other articles or run past its end. The result keeps the
        // order of the hits.
        for (qsizetype index : *textHits) {
            const Article* article = in.articles.at(index);
            if (fits(*article))
                result.append(article);
        }
        return result;
    }
    for (const Article* article : base) {
        if (fits(*article) && articleMatches(*article, q))
            result.append(article);
    }
    return result;
}

std::optional<Runs> runsOf(const ListInputs& in, const ArticleRefs& visible)
{
    const ListState& s = in.state;
    if (s.oneList || s.showArchive || s.showStarred || s.showHighlights || s.tagged
        || trimmedQuery(s.query) || s.budget)
        return std::nullopt;
    Runs runs;
    // A held run counts as held even when its list of ids is empty: the test is whether there is a
    // list, not whether it has entries.
    runs.carry = in.heldCarry ? heldCarryArticles(visible, *in.heldCarry) : carryOnArticles(visible, in.recentlyOpened);
    QSet<QString> carried;
    for (const Article* article : std::as_const(runs.carry))
        carried.insert(article->id);
    // An article in the carry-on run is skipped here, so it does not show a second time under
    // saved or follow. The other two runs keep the order of `visible`.
    for (const Article* article : visible) {
        if (carried.contains(article->id))
            continue;
        (article->via == QStringLiteral("follow") ? runs.follow : runs.saved).append(article);
    }
    return runs;
}

// There are three shapes: runs one after the other, publications one after the other, or `visible`
// as it is. `groups` is read only in the second; the runs use their own groups.
ArticleRefs listOrderOf(const ListInputs& in, const ArticleRefs& visible,
                        const std::optional<Runs>& runs, const QList<PublicationGroup>& groups,
                        const RunGroups* savedGroups, const RunGroups* followGroups)
{
    const ListState& s = in.state;
    if (runs) {
        const QStringList folded = commaItems(s.foldedRuns);
        ArticleRefs order;
        order.reserve(visible.size());
        if (!folded.contains(run::carry))
            order.append(runs->carry);
        // With nothing from follows the saved run has no header to fold it by.
        const auto shown = [&](const ArticleRefs& run, const RunGroups* made) {
            // Ready-made groups serve only while grouping is on. Without them the other overload
            // makes the groups itself, or hands the run back unchanged when grouping is off.
            return made && s.groupByPublication
                       ? inPublicationOrder(*made, s.closedPublications)
                       : inPublicationOrder(run, s.groupByPublication, in.publicationOrder, s.closedPublications);
        };
        if (!folded.contains(run::saved) || runs->follow.isEmpty())
            order.append(shown(runs->saved, savedGroups));
        if (!folded.contains(run::follow))
            order.append(shown(runs->follow, followGroups));
        return order;
    }
    if (s.groupByPublication) {
        const bool searching = trimmedQuery(s.query).has_value();
        const QSet<QString> closed = lineSet(s.closedPublications);
        ArticleRefs order;
        order.reserve(visible.size());
        for (const PublicationGroup& group : groups) {
            // A search opens folded publications, so that no match stays hidden. The folded names
            // are stored in lower case, hence the lowering before the lookup.
            if (searching || !closed.contains(group.name.toLower()))
                order.append(group.articles);
        }
        return order;
    }
    return visible;
}

std::optional<QString> nextArticleTitle(const ArticleRefs& order, const std::optional<QString>& selection)
{
    if (!selection)
        return std::nullopt;
    // Stopping one short of the end keeps the step to the next article in range. The last article,
    // an empty order and a selection that is folded away all give no title.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        if (order.at(i)->id == *selection)
            return order.at(i + 1)->title;
    }
    return std::nullopt;
}

} // namespace quillmar
