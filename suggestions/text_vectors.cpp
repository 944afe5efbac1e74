/*
 * Turns text into vectors of numbers and compares them by cosine. A text is cut into runs of
 * letters, short words and stopwords drop out, and each remaining word is hashed to a slot whose
 * count goes up by one. Judge asks its embedding first, if it holds one, and falls back to those
 * counts when the embedding declines. The two routes may give vectors of different lengths, so the
 * similarity functions answer 0 for unequal sizes instead of failing. The only shared state is
 * function-local statics, built on first use and constant afterwards.
 */
#include "suggestions/text_vectors.h"

#include "platform/text.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace quillmar {

std::shared_ptr<const SentenceEmbedding> englishSentenceEmbedding()
{
    // Asked once: no sentence embedding ships for this platform yet.
    static const std::shared_ptr<const SentenceEmbedding> sense;
    return sense;
}

const QSet<QString>& vectorStopwords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"the", "a",   "an",    "and",  "or",   "of",   "to",    "in",   "on",   "for",  "with", "is",
              "are", "was", "were",  "be",   "it",   "that", "this",  "as",   "at",   "by",   "from", "has",
              "have", "but", "not",  "you",  "we",   "they", "their", "its",  "what", "how",  "why",  "when",
              "which", "who", "will", "can", "about", "more", "than", "into", "over"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// A word ends just before the first cluster that is no letter, so "don't stop" gives "don", "t"
// and "stop". A combining mark stays with its letter, because only the first code point of a
// cluster is tested.
QStringList letterWords(const QString& text)
{
    QStringList words;
    if (text.isEmpty())
        return words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype wordStart = -1;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
        const bool letter = QChar::isLetter(first);
        if (letter && wordStart < 0)
            wordStart = start;
        if (!letter && wordStart >= 0) {
            words.append(text.mid(wordStart, start - wordStart));
            wordStart = -1;
        }
        start = end;
    }
    // No separator follows a word at the very end of the text, so it is closed here.
    if (wordStart >= 0)
        words.append(text.mid(wordStart));
    return words;
}

quint64 stableWordHash(const QString& word)
{
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : word.toUtf8()) {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed,
        // which would change the upper bits of the hash.
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

namespace {

// The words a vector counts: three characters or more, no stopword.
template <typename Add>
void countedWords(const QString& lowered, Add add)
{
    for (const QString& word : letterWords(lowered)) {
        if (graphemeCount(word) >= 3 && !vectorStopwords().contains(word))
            add(word);
    }
}

} // namespace

std::optional<TextVector> fallbackVector(const QString& text)
{
    TextVector buckets(fallbackSlots, 0.0);
    bool any = false;
    countedWords(text.toLower(), [&](const QString& word) {
        buckets[stableWordHash(word) % fallbackSlots] += 1;
        any = true;
    });
    if (!any)
        return std::nullopt;
    return buckets;
}

std::optional<TextVector> WordCountEmbedding::vector(const QString& text) const
{
    // 64 slots where fallbackVector has 256, so comparing a vector from here with one from there
    // gives 0.
    TextVector buckets(64, 0.0);
    bool any = false;
    countedWords(text.toLower(), [&](const QString& word) {
        buckets[stableWordHash(word) % 64] += 1;
        any = true;
    });
    if (!any)
        return std::nullopt;
    return buckets;
}

Judge::Judge(std::shared_ptr<const SentenceEmbedding> sense) : m_sense(std::move(sense)) {}

std::optional<TextVector> Judge::vector(const QString& text) const
{
    const QStringView prefix = firstCharacters(text, vectorPrefixCharacters);
    // The UTF-16 length is never below the character count, so the cheap test settles very short
    // texts before characters are counted.
    if (prefix.size() < vectorShortestText || graphemeCount(prefix) < vectorShortestText)
        return std::nullopt;
    const QString head = prefix.toString();
    if (m_sense) {
        if (std::optional<TextVector> v = m_sense->vector(head))
            return v;
    }
    return fallbackVector(head);
}

double cosineSimilarity(const TextVector& a, const TextVector& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    double dot = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // Written as !(x > 0) so that a NaN sum gives 0 as well. For (1, 0) and (1, 1) the dot product
    // is 1 and the squared lengths are 1 and 2, so the result is 1 / √2, about 0.71.
    if (!(aa > 0) || !(bb > 0))
        return 0;
    return dot / (std::sqrt(aa) * std::sqrt(bb));
}

// Keeps a pointer, not a copy: the vector must outlive the result and stay unchanged, or the
// stored sum no longer matches it.
NormedVector normed(const TextVector& vector)
{
    double squared = 0;
    for (double x : vector)
        squared += x * x;
    return {&vector, squared};
}

double normedSimilarity(const NormedVector& a, const NormedVector& b)
{
    const TextVector& x = *a.vector;
    const TextVector& y = *b.vector;
    if (x.empty() || x.size() != y.size())
        return 0;
    double dot = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        dot += x[i] * y[i];
    if (!(a.squared > 0) || !(b.squared > 0))
        return 0;
    return dot / (std::sqrt(a.squared) * std::sqrt(b.squared));
}

TextVector subtractVectors(const TextVector& a, const TextVector& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    TextVector out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a[i] - b[i];
    return out;
}

// An empty list gives all zeros. With length 1, the list {2}, {4}, {9, 9} gives 2/3 + 4/3 = 2,
// since the third vector still counts in the divisor.
TextVector meanVector(const std::vector<TextVector>& vectors, std::size_t length)
{
    TextVector mean(length, 0.0);
    const double count = double(vectors.size());
    for (const TextVector& v : vectors) {
        if (v.empty() || v.size() != length)
            continue;
        for (std::size_t i = 0; i < length; ++i)
            mean[i] += v[i] / count;
    }
    return mean;
}

TextVector centredVector(const TextVector& v, const TextVector& mean)
{
    return v.size() == mean.size() ? subtractVectors(v, mean) : v;
}

} // namespace quillmar
