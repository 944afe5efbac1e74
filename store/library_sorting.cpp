/*
 * Sorts articles by save time through a list of indexes, so each article moves only once, after
 * the order is settled. Replacing or inserting an article finds its place by id and then runs the
 * same sort.
 */
#include "store/library_sorting.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmar {

bool sortLibraryOrder(QList<Article>& articles)
{
    // Comparing QDateTime values is slow next to comparing their instants, and
    // a 10,000-article library is sorted after every change: sort the instants.
    std::vector<qint64> keys;
    keys.reserve(size_t(articles.size()));
    for (const Article& article : std::as_const(articles))
        keys.push_back(article.savedAt.toMSecsSinceEpoch());
    // Equal neighbours pass this check, and so does an empty list.
    if (std::is_sorted(keys.begin(), keys.end(), std::greater<>()))
        return false;

    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Instants 5, 9, 5 give the order 1, 0, 2: the sort must be stable so that the two equal ones
    // stay as they were.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(a)] > keys[size_t(b)]; });
    QList<Article> sorted;
    sorted.reserve(articles.size());
    for (qsizetype index : order)
        sorted.append(std::move(articles[index]));
    articles = std::move(sorted);
    return true;
}

qsizetype indexOfId(const QList<Article>& articles, const QString& id)
{
    for (qsizetype i = 0; i < articles.size(); ++i) {
        if (articles.at(i).id == id)
            return i;
    }
    return -1;
}

bool putInLibraryOrder(QList<Article>& articles, const Article& article)
{
    if (const qsizetype index = indexOfId(articles, article.id); index >= 0) {
        articles[index] = article;
        return !sortLibraryOrder(articles);
    }
    articles.prepend(article);
    sortLibraryOrder(articles);
    // Even when the sort moves nothing, the prepend has shifted every older article by one.
    return false;
}

} // namespace quillmar
