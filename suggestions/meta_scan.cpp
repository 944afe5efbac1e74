#include "suggestions/page_metadata.h"

#include <vector>

namespace quillmar {
namespace {

// Page heads come from any site, and a pick reads up to sixteen keys on each
// of fourteen pages. A backtracking search for a meta tag took seconds per
// key on a crafted head ("<meta property='og:title' x" repeated with no
// ">"), so the tag is found here in a few linear passes instead, with the
// very match the expressions
//   <meta[^>]+(?:property|name)=["']KEY["'][^>]*content=["']([^"']+)["']
//   <meta[^>]+content=["']([^"']+)["'][^>]*(?:property|name)=["']KEY["']
// give, caseless, greedy and leftmost: the value may run past ">", and a dot
// in a key stands for any character but a line break.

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

// `word` (ASCII) at `at`, caseless.
bool readsAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!sameCaseless(text[at + i], QLatin1Char(word[i])))
            return false;
    return true;
}

struct Scan {
    QStringView text;
    qsizetype n = 0;
    std::vector<qsizetype> nextQuote;    // first quote at or after i, or -1
    std::vector<qsizetype> lastContent;  // largest valid content= in [i, next ">"), or -1
    std::vector<qsizetype> metaStarts;   // every "<meta", in order
    // Per-key buffers, kept between keys.
    mutable std::vector<qsizetype> attributes;
    mutable std::vector<qsizetype> contents;

    explicit Scan(QStringView page) : text(page), n(page.size())
    {
        nextQuote.assign(n + 1, -1);
        for (qsizetype i = n - 1; i >= 0; --i)
            nextQuote[i] = isQuote(text[i]) ? i : nextQuote[i + 1];
        lastFrom(lastContent, [this](qsizetype c) { return contentAt(c); });
        for (qsizetype i = 0; i + 5 <= n; ++i)
            if (text[i] == u'<' && readsAt(text, i, QLatin1StringView("<meta")))
                metaStarts.push_back(i);
    }

    // content=["'] followed by at least one character that is not a quote,
    // and a quote somewhere after it.
    bool contentAt(qsizetype c) const
    {
        if (!readsAt(text, c, QLatin1StringView("content=")))
            return false;
        const qsizetype open = c + 8;
        return open + 1 < n && isQuote(text[open]) && !isQuote(text[open + 1]) && nextQuote[open + 1] >= 0;
    }
    // Where the content value at `c` ends: its closing quote.
    qsizetype closingQuote(qsizetype c) const { return nextQuote[c + 9]; }

    // For every position, the largest position at or after it, before the
    // next ">", where `good` holds; -1 when none.
    template <typename Good>
    void lastFrom(std::vector<qsizetype>& last, Good good) const
    {
        // Every element is written, so a buffer reused across keys needs no clearing.
        last.resize(n + 1);
        last[n] = -1;
        for (qsizetype i = n - 1; i >= 0; --i) {
            if (text[i] == u'>')
                last[i] = -1;
            else
                last[i] = last[i + 1] >= 0 ? last[i + 1] : (good(i) ? i : -1);
        }
    }

    // (?:property|name)=["']KEY["'] at `a`: the end of the match, or -1.
    qsizetype attributeEnd(qsizetype a, QStringView key) const
    {
        qsizetype at = a;
        if (readsAt(text, at, QLatin1StringView("property=")))
            at += 9;
        else if (readsAt(text, at, QLatin1StringView("name=")))
            at += 5;
        else
            return -1;
        if (at >= n || !isQuote(text[at]))
            return -1;
        ++at;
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

    // The first meta tag in each stretch between ">" is the only one that can
    // start the leftmost match there: a later one has less room.
    template <typename Best>
    std::optional<std::pair<qsizetype, qsizetype>> leftmost(Best best) const
    {
        for (const qsizetype s : metaStarts) {
            if (s + 6 >= n || text[s + 5] == u'>')
                continue;
            const std::optional<std::pair<qsizetype, qsizetype>> found = best(s + 6);
            if (found)
                return std::pair(s, found->second);
        }
        return std::nullopt;
    }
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

// The first form: the key before the content. The match spans from its tag
// start to the end of the last content value the greedy search reaches.
std::optional<QString> propertyFirst(const Scan& scan, QStringView key)
{
    std::vector<qsizetype>& lastAttribute = scan.attributes;
    scan.lastFrom(lastAttribute, [&](qsizetype a) {
        const qsizetype end = scan.attributeEnd(a, key);
        return end >= 0 && scan.lastContent[end] >= 0;
    });
    const auto match = scan.leftmost([&](qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        const qsizetype a = lastAttribute[from];
        if (a < 0)
            return std::nullopt;
        const qsizetype c = scan.lastContent[scan.attributeEnd(a, key)];
        return std::pair(a, scan.closingQuote(c) + 1);
    });
    if (!match)
        return std::nullopt;
    const QString value = firstContentValue(scan.text, match->first, match->second);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// The second form: the content before the key.
std::optional<QString> contentFirst(const Scan& scan, QStringView key)
{
    std::vector<qsizetype>& lastAttribute = scan.attributes;
    scan.lastFrom(lastAttribute, [&](qsizetype a) { return scan.attributeEnd(a, key) >= 0; });
    std::vector<qsizetype>& lastContent = scan.contents;
    scan.lastFrom(lastContent, [&](qsizetype c) {
        return scan.contentAt(c) && lastAttribute[scan.closingQuote(c) + 1] >= 0;
    });
    const auto match = scan.leftmost([&](qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        const qsizetype c = lastContent[from];
        if (c < 0)
            return std::nullopt;
        const qsizetype a = lastAttribute[scan.closingQuote(c) + 1];
        return std::pair(c, scan.attributeEnd(a, key));
    });
    if (!match)
        return std::nullopt;
    const QString value = firstContentValue(scan.text, match->first, match->second);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QString metaContent(const QStringList& keys, const QString& html)
{
    if (keys.isEmpty())
        return {};
    const Scan scan(html);
    for (const QString& key : keys) {
        if (std::optional<QString> value = propertyFirst(scan, key))
            return decodeHTMLEntities(*value);
        if (std::optional<QString> value = contentFirst(scan, key))
            return decodeHTMLEntities(*value);
    }
    return {};
}

} // namespace quillmar
