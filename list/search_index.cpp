#include "list/search_index.h"

#include "list/byte_search.h"
#include "list/search_text.h"
#include "platform/background_work.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <optional>

namespace quillmar {
namespace {

// Whether the article's searched fields are those of `before`, the copy its
// entry was folded from. An article that changed otherwise (its progress,
// its archiving) or was read again unchanged shares its strings and address
// with the copy before, so this compares pointers, and reads neither the
// texts nor the entry.
bool sameSearchedFields(const Article& before, const Article& article)
{
    const auto sameOptional = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        if (a && b)
            return sameText(*a, *b);
        return (!a || a->isEmpty()) && (!b || b->isEmpty());
    };
    // QUrl has no const way to its shared data: it is only compared.
    const auto sameAddress = [](const QUrl& a, const QUrl& b) {
        return const_cast<QUrl&>(a).data_ptr() == const_cast<QUrl&>(b).data_ptr() || a == b;
    };
    return sameText(before.title, article.title) && sameOptional(before.site, article.site)
        && sameOptional(before.byline, article.byline) && sameText(before.excerpt, article.excerpt)
        && sameText(before.body, article.body) && sameAddress(before.url, article.url);
}

std::atomic<quint64> lastSerial{0};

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
// fold. The entries are taken from `current`, not copied: a copy would
// touch each entry's count, one page of memory apiece.
SearchIndex::Texts reused(const QList<Article>& articles, SearchIndex::Texts current, std::vector<size_t>& changed)
{
    // Mostly the list before with a few articles changed in place: each
    // article is looked for at its own place first, by id where the lists
    // part.
    std::optional<QHash<QString, qsizetype>> previous;
    const auto placeBefore = [&](qsizetype i) -> qsizetype {
        const QString& id = articles.at(i).id;
        if (i < current.list.size() && sameText(current.list.at(i).id, id))
            return i;
        if (!previous) {
            previous.emplace();
            previous->reserve(current.list.size());
            for (qsizetype j = current.list.size() - 1; j >= 0; --j)
                previous->insert(current.list.at(j).id, j);
        }
        const auto found = previous->constFind(id);
        return found != previous->constEnd() ? *found : -1;
    };

    SearchIndex::Texts texts;
    texts.list = articles;
    texts.entries.resize(size_t(articles.size()));
    texts.serials.assign(size_t(articles.size()), 0);
    for (qsizetype i = 0; i < articles.size(); ++i) {
        const qsizetype before = placeBefore(i);
        // An entry taken already (two articles with one id) is folded again.
        if (before >= 0 && current.entries[size_t(before)]
            && sameSearchedFields(current.list.at(before), articles.at(i))) {
            texts.entries[size_t(i)] = std::move(current.entries[size_t(before)]);
            texts.serials[size_t(i)] = current.serials[size_t(before)];
        } else {
            changed.push_back(size_t(i));
        }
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
        texts.serials[i] = ++lastSerial;
    };
    // Spread over the workers idle now, each article folded on its own, so
    // the cores share them; never from the main thread, which would wait
    // for the slowest of them.
    if (spread == Spread::overWorkers) {
        shareWork(backgroundPool(), changed.size(), [&](std::size_t k) { foldOne(changed[k]); });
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
        m_texts = fold(articles, std::move(m_texts));
}

void SearchIndex::updateWithin(const QList<Article>& articles, qsizetype budget)
{
    // The same list left unfolded before: a worker is folding the rest.
    if (isCurrent(articles))
        return;
    std::vector<size_t> changed;
    Texts texts = reused(articles, std::move(m_texts), changed);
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

SearchIndex::Texts SearchIndex::fold(const QList<Article>& articles, Texts current)
{
    std::vector<size_t> changed;
    Texts texts = reused(articles, std::move(current), changed);
    foldInto(texts, changed, Spread::overWorkers);
    return texts;
}

SearchHits SearchIndex::find(const QString& query, const SearchHits* previous) const
{
    SearchHits result;
    result.searched = m_texts.serials;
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

    const bool narrowing = previous && !previous->foldedQuery.isEmpty() && needle.contains(previous->foldedQuery);
    if (!narrowing) {
        for (qsizetype i = 0; i < size(); ++i) {
            if (auto hit = firstMatch(i, 0, 0))
                result.hits.push_back(*hit);
        }
        return result;
    }
    // The new text's first match cannot start before the old one's first
    // match minus the old text's place inside the new one.
    const qsizetype shift = needle.indexOf(previous->foldedQuery);
    const auto again = [&](qsizetype index, const SearchHits::Hit& old) {
        return firstMatch(index, old.field, std::max<qsizetype>(0, old.at - shift));
    };
    if (previous->complete && previous->searched == m_texts.serials) {
        result.hits.reserve(previous->hits.size());
        for (const SearchHits::Hit& old : previous->hits) {
            if (auto hit = again(old.index, old))
                result.hits.push_back(*hit);
        }
        return result;
    }
    // The list changed since (an outside change), or was not all folded
    // then: an entry that was searched then is still the same text, so only
    // its hits are tested again; an entry made since is searched in full.
    const std::vector<quint64>& before = previous->searched;
    QHash<quint64, const SearchHits::Hit*> hitBefore;
    hitBefore.reserve(qsizetype(previous->hits.size()));
    for (const SearchHits::Hit& old : previous->hits)
        hitBefore.insert(before[size_t(old.index)], &old);
    std::optional<QSet<quint64>> searchedBefore; // made when the lists part
    const auto wasSearched = [&](size_t i, quint64 serial) {
        if (i < before.size() && before[i] == serial)
            return true;
        if (!searchedBefore) {
            searchedBefore.emplace();
            searchedBefore->reserve(qsizetype(before.size()));
            for (quint64 old : before) {
                if (old)
                    searchedBefore->insert(old);
            }
        }
        return searchedBefore->contains(serial);
    };
    for (qsizetype i = 0; i < size(); ++i) {
        const quint64 serial = m_texts.serials[size_t(i)];
        if (!serial)
            continue;
        std::optional<SearchHits::Hit> hit;
        if (!wasSearched(size_t(i), serial))
            hit = firstMatch(i, 0, 0);
        else if (const auto old = hitBefore.constFind(serial); old != hitBefore.constEnd())
            hit = again(i, **old);
        if (hit)
            result.hits.push_back(*hit);
    }
    return result;
}

} // namespace quillmar
