#include "follows/suggestions.h"

#include "follows/pace.h"
#include "store/library.h"

#include <QHash>

#include <algorithm>

namespace quillmar {

QList<FollowSuggestion> followSuggestions(const QList<Article>& articles, const FollowTable& states)
{
    // The learned pace lists are read once here, not once per article.
    const PublisherPace pace = PublisherPace::read();
    QHash<QString, qsizetype> indexOf;
    QList<FollowSuggestion> tally;
    for (const Article& article : articles) {
        if (!article.url.scheme().startsWith(u"http") || article.id == u"welcome" || !article.site
            || isBook(article) || pace.isFast(article.url) || article.site->isEmpty()
            || states.contains(article.site->toLower()))
            continue;
        const auto found = indexOf.constFind(*article.site);
        if (found != indexOf.cend()) {
            ++tally[*found].count;
            continue;
        }
        indexOf.insert(*article.site, tally.size());
        tally.append({*article.site, 1, article.url});
    }
    tally.removeIf([](const FollowSuggestion& s) { return s.count < SuggestionMinimum; });
    std::stable_sort(tally.begin(), tally.end(),
                     [](const FollowSuggestion& a, const FollowSuggestion& b) { return a.count > b.count; });
    return tally.mid(0, SuggestionCount);
}

QList<FollowSuggestion> followSuggestions(Library& library)
{
    return followSuggestions(library.articles(), library.follows().states());
}

} // namespace quillmar
