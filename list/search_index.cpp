#include "list/search_index.h"

#include "list/byte_search.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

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

constexpr int kGramShift = 32 - 15;
static_assert(SearchIndex::kGramBits == 1 << 15);

quint32 pairBit(uchar a, uchar b)
{
    return (quint32(a) | quint32(b) << 8 | 0x10000u) * 0x9E3779B1u >> kGramShift;
}

quint32 tripleBit(uchar a, uchar b, uchar c)
{
    return (quint32(a) | quint32(b) << 8 | quint32(c) << 16 | 0x1000000u) * 0x9E3779B1u >> kGramShift;
}

void addGrams(SearchIndex::Grams& grams, const QByteArray& text)
{
    const auto* p = reinterpret_cast<const uchar*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const quint32 pair = pairBit(p[i], p[i + 1]);
        grams[pair >> 6] |= quint64(1) << (pair & 63);
        if (i + 2 < n) {
            const quint32 triple = tripleBit(p[i], p[i + 1], p[i + 2]);
            grams[triple >> 6] |= quint64(1) << (triple & 63);
        }
    }
}

// The bits every article that holds the needle has set.
std::vector<quint32> needleBits(const QByteArray& needle)
{
    SearchIndex::Grams grams{};
    addGrams(grams, needle);
    std::vector<quint32> bits;
    for (quint32 word = 0; word < grams.size(); ++word) {
        for (quint64 w = grams[word]; w; w &= w - 1)
            bits.push_back(word * 64 + quint32(__builtin_ctzll(w)));
    }
    return bits;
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

bool SearchIndex::isCurrent(const QList<Article>& articles) const
{
    return articles.constData() == m_texts.list.constData() && articles.size() == m_texts.list.size();
}

void SearchIndex::update(const QList<Article>& articles)
{
    if (!isCurrent(articles))
        m_texts = fold(articles, m_texts);
}

SearchIndex::Texts SearchIndex::fold(const QList<Article>& articles, const Texts& current)
{
    QHash<QString, qsizetype> previous;
    previous.reserve(current.list.size());
    for (qsizetype i = current.list.size() - 1; i >= 0; --i)
        previous.insert(current.list.at(i).id, i);

    Texts texts;
    texts.list = articles;
    texts.entries.resize(size_t(articles.size()));
    std::vector<size_t> changed;
    for (qsizetype i = 0; i < articles.size(); ++i) {
        const Article& article = articles.at(i);
        const auto old = previous.constFind(article.id);
        if (old != previous.constEnd() && sameFields(current.entries[size_t(*old)]->source, searchFieldsOf(article)))
            texts.entries[size_t(i)] = current.entries[size_t(*old)];
        else
            changed.push_back(size_t(i));
    }
    // Each article is folded on its own, so the cores share them.
    QtConcurrent::blockingMap(changed, [&](size_t i) {
        auto entry = std::make_shared<Entry>();
        entry->source = searchFieldsOf(articles.at(qsizetype(i)));
        for (int f = 0; f < kSearchFieldCount; ++f) {
            entry->folded[f] = foldedSearchField(entry->source, f).toUtf8();
            addGrams(entry->grams, entry->folded[f]);
        }
        texts.entries[i] = std::move(entry);
    });
    return texts;
}

SearchHits SearchIndex::find(const QString& query, const SearchHits* previous) const
{
    SearchHits result;
    result.searched = m_texts.list;
    result.foldedQuery = foldedForSearch(query).toUtf8();
    const QByteArray& needle = result.foldedQuery;
    if (needle.isEmpty())
        return result;
    const std::vector<quint32> bits = needleBits(needle);

    auto firstMatch = [&](qsizetype index, int fromField, qsizetype from) -> std::optional<SearchHits::Hit> {
        const Entry& entry = *m_texts.entries[size_t(index)];
        for (quint32 bit : bits) {
            if (!(entry.grams[bit >> 6] >> (bit & 63) & 1))
                return std::nullopt;
        }
        for (int f = fromField; f < kSearchFieldCount; ++f) {
            const qsizetype at = detail::findBytes(entry.folded[f], needle, from);
            if (at >= 0)
                return SearchHits::Hit{index, f, at};
            from = 0;
        }
        return std::nullopt;
    };

    const bool narrowing = previous && isCurrent(previous->searched) && !previous->foldedQuery.isEmpty()
        && needle.contains(previous->foldedQuery);
    if (narrowing) {
        // The new text's first match cannot start before the old one's first
        // match minus the old text's place inside the new one.
        const qsizetype shift = needle.indexOf(previous->foldedQuery);
        result.hits.reserve(previous->hits.size());
        for (const SearchHits::Hit& old : previous->hits) {
            if (auto hit = firstMatch(old.index, old.field, std::max<qsizetype>(0, old.at - shift)))
                result.hits.push_back(*hit);
        }
        return result;
    }
    for (qsizetype i = 0; i < size(); ++i) {
        if (auto hit = firstMatch(i, 0, 0))
            result.hits.push_back(*hit);
    }
    return result;
}

} // namespace quillmar
