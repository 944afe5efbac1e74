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
    QHash<QString, bool> followedSite;
    const auto isFast = [&](const QUrl& url) {
        const QString host = url.host();
        auto found = fastHost.constFind(host);
        if (found == fastHost.cend())
            found = fastHost.insert(host, pace.isFast(url));
        return *found;
    };
    const auto isFollowed = [&](const QString& site) {
        auto found = followedSite.constFind(site);
        if (found == followedSite.cend())
            found = followedSite.insert(site, states.contains(site.toLower()));
        return *found;
    };
    const auto isBookSite = [](const Article& article) {
        return (*article.site == u"Libby" || *article.site == u"Kindle") && isBook(article);
    };
    QHash<QString, qsizetype> indexOf;
    QList<FollowSuggestion> tally;
    for (const Article& article : articles) {
        if (!article.url.scheme().startsWith(u"http") || article.id == u"welcome" || !article.site
            || isBookSite(article) || isFast(article.url) || article.site->isEmpty() || isFollowed(*article.site))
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
