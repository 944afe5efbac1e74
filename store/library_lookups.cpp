// Lookups and derived lists: computed from `articles` on each call, never
// stored. Callers get copies.
#include "store/library.h"

#include "store/library_file_link.h"
#include "store/source_name.h"

#include <algorithm>

namespace quillmar {

QList<Article> Library::starredArticles() const
{
    QList<Article> result;
    std::copy_if(m_articles.begin(), m_articles.end(), std::back_inserter(result),
                 [](const Article& a) { return a.starred; });
    return result;
}

QList<Article> Library::archivedArticles() const
{
    QList<Article> result;
    std::copy_if(m_articles.begin(), m_articles.end(), std::back_inserter(result),
                 [](const Article& a) { return a.archivedAt.has_value(); });
    std::stable_sort(result.begin(), result.end(), [](const Article& a, const Article& b) {
        return a.archivedAt->toMSecsSinceEpoch() > b.archivedAt->toMSecsSinceEpoch();
    });
    return result;
}

QList<Article> Library::unarchivedArticles() const
{
    QList<Article> result;
    std::copy_if(m_articles.begin(), m_articles.end(), std::back_inserter(result),
                 [](const Article& a) { return !a.archivedAt.has_value(); });
    return result;
}

std::optional<Article> Library::article(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Article& a : m_articles) {
        if (a.id == *id)
            return a;
    }
    return std::nullopt;
}

std::optional<Article> Library::articleOrPreview(const std::optional<QString>& id) const
{
    if (auto found = article(id))
        return found;
    if (!id)
        return std::nullopt;
    if (auto it = m_previews.constFind(*id); it != m_previews.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<Article> Library::articleForURL(const QUrl& url) const
{
    const QString key = articleURLKey(url);
    for (const Article& a : m_articles) {
        if (articleURLKey(a.url) == key)
            return a;
    }
    return std::nullopt;
}

QList<Article> Library::articlesOfPublication(const QString& name) const
{
    const QString wanted = name.toLower();
    QList<Article> result;
    for (const Article& a : m_articles) {
        if (!a.arriving && sourceName(a).toLower() == wanted)
            result.append(a);
    }
    return result;
}

QUrl Library::fileURL(const QUrl& address) const
{
    if (address.scheme() != u"quillmar-file")
        return address;
    const std::optional<QString> path = libraryFilePath(m_folder, address);
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

} // namespace quillmar
