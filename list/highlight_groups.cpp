/*
 * Filters the library's highlights by a search text into one group per article, then flattens the
 * groups into the stops that selection moves through.
 */
#include "list/highlight_groups.h"

#include "list/search_text.h"

namespace quillmar {

QList<HighlightGroup> highlightGroups(const QList<Article>& articles, const QString& query)
{
    QList<HighlightGroup> groups;
    const std::optional<QString> q = trimmedQuery(query);
    const QString folded = q ? foldedForSearch(*q) : QString();
    for (const Article& article : articles) {
        if (article.highlights.isEmpty())
            continue;
        // The group points at the caller's element, so that list has to stay alive and unchanged
        // while the groups are used.
        HighlightGroup group{&article, {}};
        if (!q || foldedForSearch(article.title).contains(folded)) {
            group.highlights = article.highlights;
        } else {
            for (const Highlight& highlight : article.highlights) {
                if (foldedForSearch(highlight.t).contains(folded))
                    group.highlights.append(highlight);
            }
        }
        // Empty here means a search matched neither the title nor a passage: articles without
        // highlights were skipped above.
        if (!group.highlights.isEmpty())
            groups.append(std::move(group));
    }
    return groups;
}

QList<HighlightStop> highlightStops(const QList<HighlightGroup>& groups)
{
    QList<HighlightStop> stops;
    for (const HighlightGroup& group : groups) {
        for (const Highlight& highlight : group.highlights)
            stops.append({group.article->id, highlight.t});
    }
    return stops;
}

} // namespace quillmar
