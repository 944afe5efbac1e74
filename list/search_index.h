#pragma once

#include "list/search_text.h"
#include "store/article.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <memory>
#include <vector>

namespace quillmar {

struct SearchHits;

// The folded text of every article, kept between searches so typing one more
// character does not fold the whole library again, with a note of the pairs
// and triples of bytes each article holds, so most articles that lack the
// text are passed over without reading them. An article's entry is made again
// only when one of its searched fields changed.
//
// Main thread only, like the list model that owns it.
class SearchIndex final {
public:
    // Bits noting which byte pairs and triples occur in an article.
    static constexpr int kGramBits = 1 << 15;
    using Grams = std::array<quint64, kGramBits / 64>;

    struct Entry {
        SearchFields source;
        QByteArray folded[kSearchFieldCount];
        Grams grams{};
    };
    // The folded texts of one article list, entry by entry; an article not
    // folded yet has none, and no search finds it. Each entry has a number
    // no other entry ever has (0: none), so a search can tell which entries
    // it searched without holding them.
    struct Texts {
        QList<Article> list;
        std::vector<std::shared_ptr<const Entry>> entries;
        std::vector<quint64> serials;
        qsizetype missing = 0;
    };

    // The folded texts of `articles`, reusing the entries of `current` whose
    // articles' searched fields are unchanged, the rest folded over the
    // shared thread pool. Touches nothing else, so it runs on a worker
    // thread (entries are never changed once made).
    static Texts fold(const QList<Article>& articles, Texts current);

    // Brings the folded texts in line with `articles` (cheap when it is the
    // list seen last time).
    void update(const QList<Article>& articles);
    // The same, folding on this thread alone, and only when the articles to
    // fold hold at most `budget` characters; otherwise it takes the entries
    // that serve and leaves the rest unfolded (see isComplete), for a worker
    // to fold.
    void updateWithin(const QList<Article>& articles, qsizetype budget);
    // Takes texts folded elsewhere.
    void adopt(Texts texts) { m_texts = std::move(texts); }
    const Texts& texts() const { return m_texts; }
    bool isCurrent(const QList<Article>& articles) const;
    // Current for `articles` with every article folded.
    bool isComplete(const QList<Article>& articles) const { return isCurrent(articles) && m_texts.missing == 0; }

    // The articles of the last updated list that hold `query` ignoring case
    // (the same answer as articleMatches). When `previous` searched for a
    // text that the new one contains (or the same text), only its hits are
    // tested again: an article that lacks the shorter text cannot hold the
    // longer. That holds for every article whose entry it searched, also in a
    // list changed since: only the articles whose searched fields changed, or
    // that are new, are searched in full.
    SearchHits find(const QString& query, const SearchHits* previous = nullptr) const;

    qsizetype size() const { return qsizetype(m_texts.entries.size()); }

private:
    Texts m_texts;
};

// What a search found in one article list: the articles whose fields hold the
// folded query, in list order, each with the field and place of its first
// match (what lets a longer query test only these again).
struct SearchHits {
    // The entries searched, by number: an entry kept since is the same text.
    std::vector<quint64> searched;
    QByteArray foldedQuery;  // UTF-8
    struct Hit {
        qsizetype index = 0; // in the list searched
        int field = 0;
        qsizetype at = 0;    // byte offset in the folded field
    };
    std::vector<Hit> hits;
    // Every article of the list was folded. An article not folded was not
    // searched; every other one is a hit exactly when it is listed here.
    bool complete = true;

    QList<qsizetype> indexes() const;
};

} // namespace quillmar
