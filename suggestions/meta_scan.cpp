#include "suggestions/meta_scan.h"

#include "suggestions/page_metadata.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quillmar {
namespace {

// Page heads come from any site, and a pick reads up to sixteen keys on each
// of fourteen pages. A backtracking search for a meta tag took seconds per
// key on a crafted head ("<meta property='og:title' x" repeated with no
// ">"), so the tag is found here from a few linear passes instead, with the
// very match the expressions
//   <meta[^>]+(?:property|name)=["']KEY["'][^>]*content=["']([^"']+)["']
//   <meta[^>]+content=["']([^"']+)["'][^>]*(?:property|name)=["']KEY["']
// give, caseless, greedy and leftmost: the value may run past ">", and a dot
// in a key stands for any character but a line break.
//
// Between two ">" every position sees the same stretch, so each question
// "the last attribute (or content) at or after i before the next >" is a
// binary search in a sorted list of candidates.

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Caseless the way the search engine compares: by case folding, so "K"
// (Kelvin) reads as "k" and "ſ" as "s". ASCII folds only to ASCII.
bool sameCaseless(QChar a, QChar b)
{
    if (a.unicode() < 128 && b.unicode() < 128)
        return asciiLower(a.unicode()) == asciiLower(b.unicode());
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// `word` (ASCII, lower case) at `at`, caseless.
bool readsAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!sameCaseless(text[at + i], QLatin1Char(word[i])))
            return false;
    return true;
}

// A character that may start `word` caseless: the letter either way, or any
// character outside ASCII (which may fold to it).
bool mayStart(QChar c, char lower)
{
    return c.unicode() >= 128 || asciiLower(c.unicode()) == char16_t(lower);
}

struct Attribute {
    qsizetype at = 0;    // where "property=" or "name=" starts
    qsizetype value = 0; // after its opening quote
    qsizetype end = 0;   // after the key's closing quote, once matched
};

// content=["']([^"']+)["'] searched case-sensitively inside [from, to).
QString firstContentValue(QStringView text, qsizetype from, qsizetype to)
{
    const QStringView span = text.mid(from, to - from);
    const QStringView attribute(u"content=");
    for (qsizetype at = span.indexOf(attribute); at >= 0; at = span.indexOf(attribute, at + 1)) {
        const qsizetype open = at + attribute.size();
        if (open + 1 >= span.size() || !isQuote(span[open]) || isQuote(span[open + 1]))
            continue;
        qsizetype end = open + 1;
        while (end < span.size() && !isQuote(span[end]))
            ++end;
        if (end < span.size())
            return span.mid(open + 1, end - open - 1).toString();
    }
    return {};
}

} // namespace

struct MetaTags::Scan {
    QString html;
    QStringView text;
    qsizetype n = 0;
    std::vector<qsizetype> closes; // every ">", in order
    std::vector<qsizetype> quotes; // every quote, in order
    std::vector<qsizetype> metaStarts;
    std::vector<qsizetype> contents; // valid content="..." starts, in order
    std::vector<Attribute> attributes; // (property|name)=["'] starts, in order

    // Sorted position lists rather than a table per character: a head is
    // mostly text, and pages of 400,000 characters are read one after another.
    explicit Scan(const QString& page) : html(page), text(html), n(html.size())
    {
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text[i];
            if (c == u'>')
                closes.push_back(i);
            else if (isQuote(c))
                quotes.push_back(i);
        }
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text[i];
            if (c == u'<') {
                if (readsAt(text, i, QLatin1StringView("<meta")))
                    metaStarts.push_back(i);
                continue;
            }
            if (mayStart(c, 'c') && contentAt(i))
                contents.push_back(i);
            if (mayStart(c, 'p') || mayStart(c, 'n')) {
                qsizetype open = -1;
                if (readsAt(text, i, QLatin1StringView("property=")))
                    open = i + 9;
                else if (readsAt(text, i, QLatin1StringView("name=")))
                    open = i + 5;
                if (open >= 0 && open < n && isQuote(text[open]))
                    attributes.push_back({i, open + 1, 0});
            }
        }
    }

    static qsizetype firstAtOrAfter(const std::vector<qsizetype>& positions, qsizetype i, qsizetype none)
    {
        const auto at = std::lower_bound(positions.begin(), positions.end(), i);
        return at == positions.end() ? none : *at;
    }
    qsizetype nextClose(qsizetype i) const { return firstAtOrAfter(closes, i, n); }
    qsizetype nextQuote(qsizetype i) const { return firstAtOrAfter(quotes, i, -1); }

    // content=["'] followed by at least one character that is not a quote,
    // and a quote somewhere after it.
    bool contentAt(qsizetype c) const
    {
        if (!readsAt(text, c, QLatin1StringView("content=")))
            return false;
        const qsizetype open = c + 8;
        return open + 1 < n && isQuote(text[open]) && !isQuote(text[open + 1]) && nextQuote(open + 1) >= 0;
    }
    qsizetype closingQuote(qsizetype c) const { return nextQuote(c + 9); }

    // The key and its closing quote from `at`: the end, or -1.
    qsizetype keyEnd(qsizetype at, QStringView key) const
    {
        for (const QChar k : key) {
            if (at >= n)
                return -1;
            if (k == u'.') {
                if (isLineBreak(text[at]))
                    return -1;
                // Any character is one code point, a surrogate pair included.
                at += (text[at].isHighSurrogate() && at + 1 < n && text[at + 1].isLowSurrogate()) ? 2 : 1;
            } else {
                if (!sameCaseless(text[at], k))
                    return -1;
                ++at;
            }
        }
        if (at >= n || !isQuote(text[at]))
            return -1;
        return at + 1;
    }

    // The last of `positions` (sorted) at or after `from` and before the
    // next ">"; an index into `positions`, or -1.
    template <typename T, typename Position>
    qsizetype lastBeforeClose(const std::vector<T>& positions, qsizetype from, Position position) const
    {
        if (from >= n)
            return -1;
        const qsizetype close = nextClose(from);
        const auto after = std::partition_point(positions.begin(), positions.end(),
                                                [&](const T& p) { return position(p) < close; });
        if (after == positions.begin())
            return -1;
        const qsizetype index = (after - positions.begin()) - 1;
        return position(positions[index]) >= from ? index : -1;
    }

    // The first "<meta" whose stretch to the next ">" holds an answer: the
    // leftmost match. `best` gives the match's end for a stretch start.
    template <typename Best>
    std::optional<std::pair<qsizetype, qsizetype>> leftmost(Best best) const
    {
        for (const qsizetype s : metaStarts) {
            if (s + 6 >= n || text[s + 5] == u'>')
                continue;
            if (const std::optional<qsizetype> end = best(s + 6))
                return std::pair(s, *end);
        }
        return std::nullopt;
    }

    std::vector<Attribute> attributesNaming(QStringView key) const
    {
        std::vector<Attribute> named;
        for (Attribute a : attributes) {
            a.end = keyEnd(a.value, key);
            if (a.end >= 0)
                named.push_back(a);
        }
        return named;
    }

    // The key before the content. Greedy: the last such attribute in the
    // stretch, then the last content after it.
    std::optional<QString> propertyFirst(const std::vector<Attribute>& naming) const
    {
        std::vector<Attribute> named;
        for (const Attribute& a : naming)
            if (lastBeforeClose(contents, a.end, [](qsizetype c) { return c; }) >= 0)
                named.push_back(a);
        const auto match = leftmost([&](qsizetype from) -> std::optional<qsizetype> {
            const qsizetype a = lastBeforeClose(named, from, [](const Attribute& x) { return x.at; });
            if (a < 0)
                return std::nullopt;
            const qsizetype c = contents[lastBeforeClose(contents, named[a].end, [](qsizetype x) { return x; })];
            return closingQuote(c) + 1;
        });
        return valueIn(match);
    }

    // The content before the key.
    std::optional<QString> contentFirst(const std::vector<Attribute>& named) const
    {
        const auto atOf = [](const Attribute& x) { return x.at; };
        std::vector<qsizetype> good;
        for (const qsizetype c : contents)
            if (lastBeforeClose(named, closingQuote(c) + 1, atOf) >= 0)
                good.push_back(c);
        const auto match = leftmost([&](qsizetype from) -> std::optional<qsizetype> {
            const qsizetype c = lastBeforeClose(good, from, [](qsizetype x) { return x; });
            if (c < 0)
                return std::nullopt;
            return named[lastBeforeClose(named, closingQuote(good[c]) + 1, atOf)].end;
        });
        return valueIn(match);
    }

    std::optional<QString> valueIn(const std::optional<std::pair<qsizetype, qsizetype>>& match) const
    {
        if (!match)
            return std::nullopt;
        QString value = firstContentValue(text, match->first, match->second);
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
};

MetaTags::MetaTags(const QString& html) : m_scan(std::make_unique<Scan>(html)) {}

MetaTags::~MetaTags() = default;

QString MetaTags::content(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const std::vector<Attribute> named = m_scan->attributesNaming(key);
        if (named.empty())
            continue;
        if (std::optional<QString> value = m_scan->propertyFirst(named))
            return decodeHTMLEntities(*value);
        if (std::optional<QString> value = m_scan->contentFirst(named))
            return decodeHTMLEntities(*value);
    }
    return {};
}

QString metaContent(const QStringList& keys, const QString& html)
{
    if (keys.isEmpty())
        return {};
    return MetaTags(html).content(keys);
}

} // namespace quillmar
