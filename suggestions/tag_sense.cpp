/*
 * Suggests tags by comparing an article's embedding with those of the other tagged articles. The
 * text is first cleaned of Markdown and HTML in passes, reading only as much of the body as the
 * vector needs. suggest asks mayAsk, then looks for a remembered answer, and only then lets
 * compute gather vectors, score each tag by its two closest carriers and pick. Vectors and answers
 * sit in two caches, so tagsChanged must be called when an article's tags change, or old answers
 * stay.
 */
#include "suggestions/tag_sense.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "platform/text.h"

#include <algorithm>

namespace quillmar {

namespace {

// Finds a character from a starting place that only ever moves forward, so a
// pass over text full of openers without closers stays linear.
class Finder {
public:
    Finder(QStringView text, QChar c) : m_text(text), m_c(c) {}
    // Index of the first `c` at or after `from`, or -1.
    qsizetype from(qsizetype from)
    {
        // As `from` never goes back, a hit at or beyond it is still the first, and -1 holds for
        // the rest of the text. In "a]b]" the hit 1 answers for 0 and 1; asking from 2 searches
        // again and finds 3.
        if (m_found == -1 || (m_found >= from && m_searched))
            return m_found;
        m_found = m_text.indexOf(m_c, from);
        m_searched = true;
        return m_found;
    }

private:
    QStringView m_text;
    QChar m_c;
    qsizetype m_found = -2;
    bool m_searched = false;
};

// What one pass settled: its output up to the first place whose answer
// depends on text not yet given, and whether it took all of its input.
struct Pass {
    QString out;
    bool all = true;
};

// Drops every "![…](…)".
Pass dropPictures(QStringView in, bool complete)
{
    Pass pass;
    pass.out.reserve(in.size());
    Finder close(in, u']');
    Finder paren(in, u')');
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        if (in[i] != u'!') {
            pass.out += in[i++];
            continue;
        }
        // Output ends before this "!", because text not yet given could still make it a picture.
        const auto unsettled = [&] {
            pass.all = false;
            return pass;
        };
        if (i + 1 >= n && !complete)
            return unsettled();
        if (i + 1 < n && in[i + 1] == u'[') {
            const qsizetype c = close.from(i + 2);
            if (c < 0 && !complete)
                return unsettled();
            if (c >= 0 && c + 1 >= n && !complete)
                return unsettled();
            if (c >= 0 && c + 1 < n && in[c + 1] == u'(') {
                const qsizetype p = paren.from(c + 2);
                if (p < 0 && !complete)
                    return unsettled();
                if (p >= 0) {
                    i = p + 1;
                    continue;
                }
            }
        }
        pass.out += in[i++];
    }
    return pass;
}

// "](…)" becomes "]": the link's text stays, its target goes.
Pass dropLinkTargets(QStringView in, bool complete)
{
    Pass pass;
    pass.out.reserve(in.size());
    Finder paren(in, u')');
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        if (in[i] != u']') {
            pass.out += in[i++];
            continue;
        }
        if (i + 1 >= n && !complete) {
            pass.all = false;
            return pass;
        }
        if (i + 1 < n && in[i + 1] == u'(') {
            const qsizetype p = paren.from(i + 2);
            if (p < 0 && !complete) {
                pass.all = false;
                return pass;
            }
            if (p >= 0) {
                // Reading goes on behind the ")": "[a](b)c" becomes "[a]c", and dropMarks takes
                // the brackets later.
                pass.out += u']';
                i = p + 1;
                continue;
            }
        }
        pass.out += in[i++];
    }
    return pass;
}

// Drops "<…>" with something inside.
Pass dropHtmlTags(QStringView in, bool complete)
{
    Pass pass;
    pass.out.reserve(in.size());
    Finder close(in, u'>');
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        if (in[i] != u'<') {
            pass.out += in[i++];
            continue;
        }
        if (i + 1 >= n && !complete) {
            pass.all = false;
            return pass;
        }
        // An empty "<>" is not a tag: its "<" is copied, and dropMarks removes the ">".
        if (i + 1 < n && in[i + 1] != u'>') {
            const qsizetype c = close.from(i + 2);
            if (c < 0 && !complete) {
                pass.all = false;
                return pass;
            }
            if (c >= 0) {
                i = c + 1;
                continue;
            }
        }
        pass.out += in[i++];
    }
    return pass;
}

QString dropMarks(QStringView in)
{
    QString out;
    out.reserve(in.size());
    for (QChar c : in) {
        if (c != u'#' && c != u'*' && c != u'_' && c != u'>' && c != u'[' && c != u']')
            out += c;
    }
    return out;
}

// The cleaned body as far as `body` settles it. Each pass works on what the
// one before settled, so the result is always a beginning of the cleaning of
// any longer body that starts with this one.
QString cleanedPrefix(QStringView body, bool complete)
{
    // The order matters. Pictures go first, or dropLinkTargets would take their addresses and
    // leave their alt text behind; marks go last, because the earlier passes need "[", "]" and
    // ">". A pass may take the end of its input for the real end only when the passes before it
    // took everything.
    const Pass pictures = dropPictures(body, complete);
    const Pass links = dropLinkTargets(pictures.out, complete && pictures.all);
    const Pass tags = dropHtmlTags(links.out, complete && pictures.all && links.all);
    return dropMarks(tags.out);
}

} // namespace

namespace detail {

QString cleanedBody(QStringView body)
{
    return cleanedPrefix(body, true);
}

void sortScored(QList<ScoredTag>& scored)
{
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredTag& a, const ScoredTag& b) { return a.score > b.score; });
}

QStringList pickTags(const QList<ScoredTag>& scored)
{
    QStringList picks;
    // Expects the order sortScored makes. Scores of 0.70 and 0.65 give both tags, 0.70 and 0.60
    // only the first, and 0.50 at the top gives none.
    if (scored.isEmpty() || scored[0].score < firstTagScore)
        return picks;
    picks.append(scored[0].tag);
    if (scored.size() > 1 && scored[1].score >= secondTagScore)
        picks.append(scored[1].tag);
    return picks;
}

} // namespace detail

QString embeddingText(const Article& article)
{
    return article.title + QStringLiteral(". ") + article.excerpt + u' ' + detail::cleanedBody(article.body);
}

QString embeddingTextHead(const Article& article, qsizetype characters)
{
    const QString lead = article.title + QStringLiteral(". ") + article.excerpt + u' ';
    // Four times more of the body at each try; what a try settled is final,
    // and once the text runs past the cut the cut cannot move.
    for (qsizetype length = 2 * characters + 64;; length *= 4) {
        // For 1500 characters the first try reads 3064 UTF-16 units of the body and the second
        // 12256; reaching the whole body ends the loop.
        const bool whole = length >= article.body.size();
        QStringView part = whole ? QStringView(article.body) : QStringView(article.body).left(length);
        // A cut inside a surrogate pair would leave half a character; a longer try brings it back
        // whole.
        if (!whole && part.back().isHighSurrogate())
            part.chop(1);
        const QString text = lead + cleanedPrefix(part, whole);
        const QStringView head = firstCharacters(text, characters);
        if (whole || head.size() < text.size())
            return head.toString();
    }
}

namespace {

bool tagWordsInLowered(const QString& tag, const QString& lowered)
{
    for (QStringView word : QStringView(tag).split(u' ', Qt::SkipEmptyParts)) {
        // "rivers" is searched as "river", which finds both forms; "news" has four characters and
        // keeps its "s".
        if (word.size() >= 5 && word.endsWith(u's'))
            word.chop(1);
        int count = 0;
        for (qsizetype at = lowered.indexOf(word); at >= 0 && count < 3; at = lowered.indexOf(word, at + word.size()))
            ++count;
        if (count < 3)
            return false;
    }
    return true;
}

} // namespace

bool tagWordsInText(const QString& tag, const QString& text)
{
    return tagWordsInLowered(tag, text.toLower());
}

TaggedArticles::TaggedArticles(const QList<Article>& articles)
{
    for (const Article& article : articles) {
        if (!article.tags.isEmpty()) {
            // These are addresses inside the caller's list, which must outlive this object and
            // stay unchanged meanwhile.
            list.append(&article);
            ids.insert(article.id);
        }
    }
}

TagSense& TagSense::shared()
{
    static TagSense sense;
    return sense;
}

TagSense::TagSense(std::shared_ptr<const SentenceEmbedding> sense) : m_sense(std::move(sense)) {}

void TagSense::forgetAll()
{
    // setSense touches neither cache, so after a change of embedding this call is what removes the
    // old vectors and answers.
    m_cache.clear();
    m_made.clear();
}

void TagSense::tagsChanged(const QString& id)
{
    m_cache.remove(id);
    // All answers go, since this article may have been a carrier in the answers for others, and
    // their keys do not name it.
    m_made.clear();
}

QString TagSense::memoKey(const Article& article, const QStringList& declined)
{
    // A newly declined tag or a change to the article's own tags makes another key, so the answer
    // for the former state is not found.
    return article.id + u'|' + article.tags.join(u',') + u'|' + declined.join(u',');
}

bool TagSense::mayAsk(const Article& article)
{
    // Checked before the memo, so a remembered answer is not given while the setting is off. A
    // refusal is not remembered, so an article that has finished arriving can be worked out at the
    // next request.
    return settingBool(QStringLiteral("suggestTags")) && article.tags.size() <= 2 &&
           !article.arriving;
}

QStringList TagSense::suggest(const Article& article, const QList<Article>& articles, const QStringList& declined)
{
    if (!mayAsk(article))
        return {};
    const QString key = memoKey(article, declined);
    if (auto made = m_made.constFind(key); made != m_made.cend())
        return *made;
    // Collecting the tagged articles takes a pass over the whole list, so it waits until the memo
    // has missed.
    return compute(article, TaggedArticles(articles), declined, key);
}

QStringList TagSense::suggest(const Article& article, const TaggedArticles& tagged, const QStringList& declined)
{
    if (!mayAsk(article))
        return {};
    const QString key = memoKey(article, declined);
    if (auto made = m_made.constFind(key); made != m_made.cend())
        return *made;
    return compute(article, tagged, declined, key);
}

std::optional<TextVector> TagSense::vectorOf(const Article& article)
{
    // A different word count makes the cached vector stale, and the new one overwrites it. A
    // failed embedding is not cached and is tried again next time.
    if (auto cached = m_cache.constFind(article.id); cached != m_cache.cend() && cached->words == article.wordCount)
        return cached->v;
    if (!m_sense)
        return std::nullopt;
    std::optional<TextVector> v = m_sense->vector(embeddingTextHead(article, tagVectorCharacters));
    if (v)
        m_cache.insert(article.id, Cached{article.wordCount, *v});
    return v;
}

std::optional<TextVector> TagSense::articleVector(const Article& article)
{
    return vectorOf(article);
}

QStringList TagSense::compute(const Article& article, const TaggedArticles& tagged, const QStringList& declined,
                              const QString& key)
{
    // At least five other tagged articles are needed: with five tagged including this one,
    // `others` is 4 and no vector is made.
    const qsizetype others = tagged.list.size() - (tagged.ids.contains(article.id) ? 1 : 0);
    std::optional<TextVector> own;
    if (others > 4)
        own = vectorOf(article);
    if (!own) {
        m_made.insert(key, {});
        return {};
    }

    // The other tagged articles that have a vector, and each tag's carriers
    // among them, tags in the order they first appear.
    std::vector<TextVector> vectors;
    // Runs parallel to `vectors`: carriersOf[i] is the article behind vectors[i], and an article
    // without a vector enters neither.
    QList<const Article*> carriersOf;
    for (const Article* other : tagged.list) {
        if (other->id == article.id)
            continue;
        if (std::optional<TextVector> v = vectorOf(*other)) {
            vectors.push_back(std::move(*v));
            carriersOf.append(other);
        }
    }
    if (vectors.empty())
        return {};

    // Subtracting the mean of the other articles removes what they have in common, so the
    // similarity reflects what sets an article apart.
    const TextVector mean = meanVector(vectors, own->size());
    const TextVector centred = subtractVectors(*own, mean);
    // QHash iterates in no dependable order; this list fixes one, so with the stable sort equal
    // scores favour the tag seen first.
    QStringList order;
    QHash<QString, QList<double>> similarities;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const double similarity = cosineSimilarity(centred, centredVector(vectors[i], mean));
        for (const QString& tag : carriersOf[qsizetype(i)]->tags) {
            if (article.tags.contains(tag) || declined.contains(tag))
                continue;
            auto found = similarities.find(tag);
            if (found == similarities.end()) {
                order.append(tag);
                found = similarities.insert(tag, {});
            }
            found->append(similarity);
        }
    }

    // The whole text, cleaned once for every tag's word test.
    const QString text = embeddingText(article).toLower();
    QList<detail::ScoredTag> scored;
    for (const QString& tag : order) {
        QList<double> values = similarities.value(tag);
        if (values.size() < 2)
            continue;
        // Relies on the size check above. Similarities 0.7, 0.2 and 0.6 give (0.7 + 0.6) / 2 =
        // 0.65, or 0.80 with the bonus; distant carriers do not pull a tag down.
        std::partial_sort(values.begin(), values.begin() + 2, values.end(), std::greater<>());
        double score = (values[0] + values[1]) / 2;
        if (tagWordsInLowered(tag, text))
            score += tagWordsBonus;
        scored.append({tag, score});
    }
    detail::sortScored(scored);
    const QStringList picks = detail::pickTags(scored);
    m_made.insert(key, picks);
    return picks;
}

} // namespace quillmar
