// Tags of single articles and of the whole library.
#include "store/library.h"

#include "suggestions/state/tags.h"

#include <algorithm>

namespace quillmar {

void Library::setTags(const QString& id, const QStringList& tags)
{
    QStringList normalized;
    for (const QString& text : tags) {
        std::optional<QString> tag = normalizeTag(text);
        // Duplicates are found after normalizing, and the first one keeps its place.
        if (tag && !tag->isEmpty() && !normalized.contains(*tag))
            normalized.append(*tag);
    }
    std::optional<Article> found = article(id);
    if (!found || found->tags == normalized)
        return;
    found->tags = normalized;
    // Must come before putBack: writing can merge in a change found on disk, and the list has to
    // show that result.
    writeArticle(*found);
    putBack(*found);
    m_hooks.tagsChanged(id);
}

void Library::addTag(const QString& id, const QString& tag)
{
    std::optional<Article> found = article(id);
    if (!found)
        return;
    setTags(id, found->tags + QStringList{tag});
}

QList<QPair<QString, int>> Library::countTags() const
{
    // Whatever changes tags in m_articles has to empty this cache, or old counts are returned.
    if (m_tagCounts)
        return *m_tagCounts;
    QList<QPair<QString, int>> counts = tagCounts(m_articles);
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        // Equal counts fall back to the name: b 2, a 2, c 5 becomes c, a, b.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    m_tagCounts = counts;
    return counts;
}

} // namespace quillmar
