#include "follows/suggestions.h"

#include "follows/pace.h"
#include "store/library.h"

#include <QHash>

#include <algorithm>

namespace quillmar {

QList<FollowSuggestion> followSuggestions(const QList<Article>& articles, const FollowTable& states)
{
    // Read on every rendering of the Follows window: the learned pace lists
    // are read once per call, and the answers for a host or a site name are
    // kept for the call, since thousands of articles share a few hundred.
    const PublisherPace pace = PublisherPace::read();
    QHash<QString, bool> fastHost;
    const auto isFast = [&](const QUrl& url) {
        const QString host = url.host();
        auto found = fastHost.constFind(host);
        if (found == fastHost.cend())
            found = fastHost.insert(host, pace.isFast(url));
        return *found;
    };
    // Per site name: its row in the tally, or -1 while it has none yet, or
    // -2 when the name is followed (one lookup per article).
    constexpr qsizetype NoRow = -1;
    constexpr qsizetype Followed = -2;
    QHash<QString, qsizetype> rowOf;
    QList<FollowSuggestion> tally;
    // Every test only skips an article, so the cheap ones go first.
    for (const Article& article : articles) {
        if (!article.site || article.site->isEmpty() || article.id == u"welcome"
            || !article.url.scheme().startsWith(u"http"))
            continue;
        const QString& site = *article.site;
        auto row = rowOf.find(site);
        if (row == rowOf.end())
            row = rowOf.insert(site, states.contains(site.toLower()) ? Followed : NoRow);
        if (*row == Followed)
            continue;
        if (((site == u"Libby" || site == u"Kindle") && isBook(article)) || isFast(article.url))
            continue;
        if (*row == NoRow) {
            *row = tally.size();
            tally.append({site, 0, article.url});
        }
        ++tally[*row].count;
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
