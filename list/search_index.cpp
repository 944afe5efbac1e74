#include "list/search_index.h"

#include <QHash>
#include <QStringMatcher>

namespace quillmar {
namespace {

bool sameText(const QString& a, const QString& b)
{
    // Unchanged articles share their strings with the ones folded last time.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameFields(const SearchFields& a, const SearchFields& b)
{
    for (int i = 0; i < kSearchFieldCount; ++i) {
        if (!sameText(a.field[i], b.field[i]))
            return false;
    }
    return true;
}

} // namespace

QList<qsizetype> SearchHits::indexes() const
{
    QList<qsizetype> list;
    list.reserve(qsizetype(hits.size()));
    for (const Hit& hit : hits)
        list.append(hit.index);
    return list;
}

void SearchIndex::update(const QList<Article>& articles)
{
    if (articles.constData() == m_list.constData() && articles.size() == m_list.size())
        return;
    QHash<QString, qsizetype> previous;
    previous.reserve(m_list.size());
    for (qsizetype i = m_list.size() - 1; i >= 0; --i)
        previous.insert(m_list.at(i).id, i);

    std::vector<Entry> entries;
    entries.reserve(articles.size());
    for (const Article& article : articles) {
        SearchFields source = searchFieldsOf(article);
        const auto old = previous.constFind(article.id);
        if (old != previous.constEnd() && sameFields(m_entries[*old].source, source)) {
            entries.push_back(m_entries[*old]);
            continue;
        }
        Entry entry{std::move(source), {}};
        for (int i = 0; i < kSearchFieldCount; ++i)
            entry.folded.field[i] = foldedForSearch(entry.source.field[i]);
        entries.push_back(std::move(entry));
    }
    m_entries = std::move(entries);
    m_list = articles;
}

SearchHits SearchIndex::find(const QString& query, const SearchHits* previous) const
{
    SearchHits result;
    result.searched = m_list;
    result.foldedQuery = foldedForSearch(query);
    const QString& needle = result.foldedQuery;
    if (needle.isEmpty())
        return result;
    const QStringMatcher matcher(needle, Qt::CaseSensitive);

    auto firstMatch = [&](qsizetype index, int fromField, qsizetype from) -> std::optional<SearchHits::Hit> {
        const Entry& entry = m_entries[size_t(index)];
        for (int f = fromField; f < kSearchFieldCount; ++f) {
            const QString& field = entry.folded.field[f];
            if (field.size() - from >= needle.size()) {
                const qsizetype at = matcher.indexIn(field, from);
                if (at >= 0)
                    return SearchHits::Hit{index, f, at};
            }
            from = 0;
        }
        return std::nullopt;
    };

    const bool narrowing = previous && previous->searched.constData() == m_list.constData()
        && previous->searched.size() == m_list.size() && !previous->foldedQuery.isEmpty()
        && needle.contains(previous->foldedQuery);
    if (narrowing) {
        // The new query's first match cannot start before the old one's first
        // match minus the old query's place inside the new one.
        const qsizetype shift = needle.indexOf(previous->foldedQuery);
        result.hits.reserve(previous->hits.size());
        for (const SearchHits::Hit& old : previous->hits) {
            if (auto hit = firstMatch(old.index, old.field, std::max<qsizetype>(0, old.at - shift)))
                result.hits.push_back(*hit);
        }
        return result;
    }
    for (qsizetype i = 0; i < qsizetype(m_entries.size()); ++i) {
        if (auto hit = firstMatch(i, 0, 0))
            result.hits.push_back(*hit);
    }
    return result;
}

} // namespace quillmar
