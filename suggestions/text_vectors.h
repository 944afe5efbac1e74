#pragma once

// Texts as numeric vectors, for comparing what the user reads with other
// texts: an English sentence embedding where the system has one, else 256
// hashed word buckets. Everything here is safe to call from any thread.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quillmar {

using TextVector = std::vector<double>;

// An English sentence embedding. `vector` may decline a text (none) and is
// called from any thread, so implementations keep no unguarded state.
class SentenceEmbedding {
public:
    virtual ~SentenceEmbedding() = default;
    virtual std::optional<TextVector> vector(const QString& text) const = 0;
};

// The system's English sentence embedding, asked for once per process. Linux
// has none, so this is null there and every caller takes its own fallback.
std::shared_ptr<const SentenceEmbedding> englishSentenceEmbedding();

// A deterministic stand-in for an embedding, for tests, benchmarks, the probe
// and screenshots: the counts of each word (letters only, lower-cased, three
// or more characters, not a stopword) hashed into 64 slots, and declines a
// text with no such word. Texts sharing words come out close.
class WordCountEmbedding final : public SentenceEmbedding {
public:
    std::optional<TextVector> vector(const QString& text) const override;
};

// The 45 common English words left out of the fallback.
const QSet<QString>& vectorStopwords();

// Maximal runs of characters (grapheme clusters) whose first code point is a
// letter; anything else (digits, punctuation, blanks, symbols) separates them.
QStringList letterWords(const QString& text);

// FNV-1a 64 over the UTF-8 of a word: the same slot in every run.
quint64 stableWordHash(const QString& word);

// Vectors for one run of comparisons, from the embedding when there is one.
class Judge {
public:
    explicit Judge(std::shared_ptr<const SentenceEmbedding> sense = englishSentenceEmbedding());

    // The vector of the text's first 600 characters: none below 13
    // characters; the embedding's own when it takes the text; else the
    // 256-slot fallback, none when no word survives.
    std::optional<TextVector> vector(const QString& text) const;

    const SentenceEmbedding* sense() const { return m_sense.get(); }

private:
    std::shared_ptr<const SentenceEmbedding> m_sense;
};

inline constexpr int vectorPrefixCharacters = 600;
inline constexpr int vectorShortestText = 13;
inline constexpr int fallbackSlots = 256;

// The 256 hashed word buckets of a text, none when no word survives.
std::optional<TextVector> fallbackVector(const QString& text);

// The cosine of two vectors; 0 when either is empty, the lengths differ or a
// norm is zero.
double cosineSimilarity(const TextVector& a, const TextVector& b);

// The same similarity for vectors compared many times: each vector's squared
// length is summed once (as cosineSimilarity sums it), so the answer is the
// very same number.
struct NormedVector {
    const TextVector* vector = nullptr;
    double squared = 0;
};
NormedVector normed(const TextVector& vector);
double normedSimilarity(const NormedVector& a, const NormedVector& b);
// a − b element by element, over the shorter of the two lengths.
TextVector subtractVectors(const TextVector& a, const TextVector& b);
// The mean of the vectors of exactly `length` elements, divided by the size of
// the whole list: vectors of another length add nothing but still count.
TextVector meanVector(const std::vector<TextVector>& vectors, std::size_t length);
// v − mean when their lengths agree, else v as it is.
TextVector centredVector(const TextVector& v, const TextVector& mean);

} // namespace quillmar
