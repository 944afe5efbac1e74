// Lookups and derived lists: computed from `articles` on each call, never
// stored. Callers get copies.
#include "store/library.h"

#include "store/library_file_link.h"
#include "store/source_name.h"

#include <algorithm>

namespace quillmar {

// Archived articles are not filtered out: one that is both starred and archived is listed here
// too, in library order.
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
    // Newest first. Articles archived in one batch can share the same time, and the stable sort
    // keeps those in library order. Reading archivedAt without a test relies on the filter above.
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

// The index is rebuilt on the first lookup after it was marked stale, so code that adds, removes
// or reorders articles must set that flag, or positions will point at the wrong article.
qsizetype Library::indexOf(const QString& id) const
{
    if (m_idIndexStale) {
        m_idIndex.clear();
        m_idIndex.reserve(m_articles.size());
        // insert replaces an earlier entry, hence the backward walk: for an id at positions 1 and
        // 4, 4 is stored first and then replaced by 1.
        for (qsizetype i = m_articles.size() - 1; i >= 0; --i)
            m_idIndex.insert(m_articles.at(i).id, i); // the first of an id wins
        m_idIndexStale = false;
    }
    const auto found = m_idIndex.constFind(id);
    return found == m_idIndex.cend() ? -1 : *found;
}

std::optional<Article> Library::article(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    if (const qsizetype index = indexOf(*id); index >= 0)
        return m_articles.at(index);
    return std::nullopt;
}

std::optional<Article> Library::articleOrPreview(const std::optional<QString>& id) const
{
    // A library article wins over a preview with the same id.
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
    if (m_urlIndexStale)
        makeURLIndex();
    const auto found = m_firstWithKey.constFind(articleURLKey(url));
    if (found == m_firstWithKey.cend())
        return std::nullopt;
    return m_articles.at(*found);
}

void Library::makeURLIndex() const
{
    // Keying an address is the costly part; most addresses are as they were.
    QHash<QString, QPair<QUrl, QString>> keys;
    keys.reserve(m_articles.size());
    m_firstWithKey.clear();
    m_firstWithKey.reserve(m_articles.size());
    for (qsizetype i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles.at(i);
        // A remembered key is reused only while the article's address is unchanged. Building a
        // fresh map drops the keys of articles that are gone.
        const auto known = m_urlKeys.constFind(a.id);
        const QString key = known != m_urlKeys.cend() && known->first == a.url ? known->second : articleURLKey(a.url);
        keys.insert(a.id, {a.url, key});
        // Walking forward, the first position stays: with one key at 2 and 5, lookups give the
        // article at 2.
        if (!m_firstWithKey.contains(key))
            m_firstWithKey.insert(key, i);
    }
    m_urlKeys = std::move(keys);
    m_urlIndexStale = false;
}

QList<Article> Library::articlesOfPublication(const QString& name) const
{
    const QString wanted = name.toLower();
    QList<Article> result;
    for (const Article& a : m_articles) {
        // The whole name must match, ignoring case; articles still arriving are left out.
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
    // A refused link gives an empty URL, which callers must expect. A valid one may still name a
    // file that does not exist.
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

} // namespace quillmar
