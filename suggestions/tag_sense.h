#pragma once

// Tag suggestions: at most two tags for an article with few of its own, from
// how close its sentence-embedding vector lies to the articles that carry each
// tag. Without an embedding nothing is ever suggested.

#include "store/article.h"
#include "suggestions/text_vectors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmar {

class Library;

// The first tag is suggested from this score, the second only from the next.
inline constexpr double firstTagScore = 0.55;
inline constexpr double secondTagScore = 0.65;
// Added to a tag's score when its words are frequent in the article.
inline constexpr double tagWordsBonus = 0.15;
// An article's vector is made from this many characters of its text.
inline constexpr int tagVectorCharacters = 1500;

// The plain text that is embedded: the title, ". ", the excerpt, " ", and the
// body without pictures, link targets, HTML tags or Markdown marks.
QString embeddingText(const Article& article);
// The first `characters` characters of embeddingText, cleaning only as much
// of the body as they need.
QString embeddingTextHead(const Article& article, qsizetype characters);

// Whether every word of the tag occurs at least three times in the text
// (case aside, as a plain substring; a final "s" of a word of five or more
// characters is dropped first).
bool tagWordsInText(const QString& tag, const QString& text);

namespace detail {
// The body cleaning embeddingText does, in one pass per rule.
QString cleanedBody(QStringView body);
// A tag with its score before the thresholds.
struct ScoredTag {
    QString tag;
    double score = 0;
};
// Best first; equal scores keep their order.
void sortScored(QList<ScoredTag>& scored);
// From tags in score order: the first from firstTagScore, then, only when the
// first was taken, the second from secondTagScore.
QStringList pickTags(const QList<ScoredTag>& scored);
} // namespace detail

// The tagged articles of a list, made once and shared by many requests.
struct TaggedArticles {
    explicit TaggedArticles(const QList<Article>& articles);
    QList<const Article*> list;
    QSet<QString> ids;
};

// Main thread only; remembers every answer until some article's tags change.
class TagSense final {
public:
    static TagSense& shared();
    explicit TagSense(std::shared_ptr<const SentenceEmbedding> sense = englishSentenceEmbedding());

    // Zero, one or two tags for the article, the better first.
    QStringList suggest(const Article& article, const QList<Article>& articles, const QStringList& declined);
    // The same, over tagged articles made beforehand from the whole list.
    QStringList suggest(const Article& article, const TaggedArticles& tagged, const QStringList& declined);

    // The article's vector, cached while its word count stays the same.
    std::optional<TextVector> articleVector(const Article& article);

    // An article's tags changed: its vector goes, and every answer with it.
    void tagsChanged(const QString& id);

    // Tests, benchmarks, the probe and screenshots put a stand-in embedding here.
    void setSense(std::shared_ptr<const SentenceEmbedding> sense) { m_sense = std::move(sense); }
    const SentenceEmbedding* sense() const { return m_sense.get(); }
    qsizetype memoCount() const { return m_made.size(); }
    bool hasCachedVector(const QString& id) const { return m_cache.contains(id); }
    void forgetAll();

private:
    struct Cached {
        int words = 0;
        TextVector v;
    };
    static QString memoKey(const Article& article, const QStringList& declined);
    // Steps before the memo: the setting, the article's tag count, arrival.
    static bool mayAsk(const Article& article);
    QStringList compute(const Article& article, const TaggedArticles& tagged, const QStringList& declined,
                        const QString& key);
    std::optional<TextVector> vectorOf(const Article& article);

    std::shared_ptr<const SentenceEmbedding> m_sense;
    QHash<QString, Cached> m_cache;
    QHash<QString, QStringList> m_made;
};

// Writes one line per article (its tags, " | ", what would be suggested
// without them, " | ", its title) to the file the `tagReport` setting names;
// nothing when the setting is absent.
void writeTagReport(const Library& library);

} // namespace quillmar
