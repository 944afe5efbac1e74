#include "list/search_index.h"

#include "list/byte_search.h"
#include "list/search_text.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace quillmar {
namespace {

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

namespace {

// The entries of `current` that serve `articles`, and the articles left to
// fold.
SearchIndex::Texts reused(const QList<Article>& articles, const SearchIndex::Texts& current,
                          std::vector<size_t>& changed)
{
    QHash<QString, qsizetype> previous;
    previous.reserve(current.list.size());
    for (qsizetype i = current.list.size() - 1; i >= 0; --i)
        previous.insert(current.list.at(i).id, i);

    SearchIndex::Texts texts;
    texts.list = articles;
    texts.entries.resize(size_t(articles.size()));
    for (qsizetype i = 0; i < articles.size(); ++i) {
        const Article& article = articles.at(i);
        const auto old = previous.constFind(article.id);
        const auto& entry = old != previous.constEnd() ? current.entries[size_t(*old)] : nullptr;
        if (entry && sameFields(entry->source, searchFieldsOf(article)))
            texts.entries[size_t(i)] = entry;
        else
            changed.push_back(size_t(i));
    }
    texts.missing = qsizetype(changed.size());
    return texts;
}

enum class Spread { here, overWorkers };

void foldInto(SearchIndex::Texts& texts, const std::vector<size_t>& changed, Spread spread)
{
    const auto foldOne = [&texts](size_t i) {
        auto entry = std::make_shared<SearchIndex::Entry>();
        entry->source = searchFieldsOf(texts.list.at(qsizetype(i)));
        for (int f = 0; f < kSearchFieldCount; ++f) {
            entry->folded[f] = foldedSearchField(entry->source, f).toUtf8();
            addGrams(entry->grams, entry->folded[f]);
        }
        texts.entries[i] = std::move(entry);
    };
    // Spread over the workers, each article folded on its own, so the cores
    // share them; never from the main thread, which would wait for
    // whatever the workers are doing first (a whole library's fold).
    if (spread == Spread::overWorkers) {
        QtConcurrent::blockingMap(changed, foldOne);
    } else {
        for (size_t i : changed)
            foldOne(i);
    }
    texts.missing = 0;
}

} // namespace

void SearchIndex::update(const QList<Article>& articles)
{
    if (!isComplete(articles))
        m_texts = fold(articles, m_texts);
}

void SearchIndex::updateWithin(const QList<Article>& articles, qsizetype budget)
{
    // The same list left unfolded before: a worker is folding the rest.
    if (isCurrent(articles))
        return;
    std::vector<size_t> changed;
    Texts texts = reused(articles, m_texts, changed);
    qsizetype characters = 0;
    for (size_t i : changed) {
        const Article& article = articles.at(qsizetype(i));
        characters += article.body.size() + article.title.size() + article.excerpt.size();
        if (characters > budget)
            break;
    }
    if (characters <= budget)
        foldInto(texts, changed, Spread::here);
    m_texts = std::move(texts);
}

SearchIndex::Texts SearchIndex::fold(const QList<Article>& articles, const Texts& current)
{
    std::vector<size_t> changed;
    Texts texts = reused(articles, current, changed);
    foldInto(texts, changed, Spread::overWorkers);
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

    result.complete = m_texts.missing == 0;
    auto firstMatch = [&](qsizetype index, int fromField, qsizetype from) -> std::optional<SearchHits::Hit> {
        if (!m_texts.entries[size_t(index)])
            return std::nullopt;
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

    const bool narrowing = previous && previous->complete && isCurrent(previous->searched) && !previous->foldedQuery.isEmpty()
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
