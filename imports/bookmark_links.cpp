#include "imports/link_lists.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quillmar {
namespace {

using Positions = std::vector<qsizetype>;

// The first position in `positions` at or after `from`, or -1.
qsizetype nextAt(const Positions& positions, qsizetype from)
{
    const auto it = std::lower_bound(positions.cbegin(), positions.cend(), from);
    return it == positions.cend() ? -1 : *it;
}

char lowerASCII(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return char(u - u'A' + 'a');
    return u < 128 ? char(u) : '\0';
}

// Where an ASCII word (in lower case) stands in the text, letter case
// ignored; -1 when it does not. QStringView::indexOf with Qt::CaseInsensitive
// folds every character of the text and took most of a large file's time.
qsizetype findFolded(QStringView text, QLatin1StringView word, qsizetype from = 0)
{
    const qsizetype last = text.size() - word.size();
    const char first = word.front().toLatin1();
    for (qsizetype i = from; i <= last; ++i) {
        if (lowerASCII(text[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < word.size() && lowerASCII(text[i + k]) == word[k].toLatin1())
            ++k;
        if (k == word.size())
            return i;
    }
    return -1;
}

bool isHeadingDigit(QChar c)
{
    return c >= u'1' && c <= u'6';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// What follows an anchor's `href=` when the rest of the anchor fits: the
// value up to the next quote, then the first ">" and the text up to the
// first "<", which must open "</a>". It does not depend on where the anchor
// began, which is what keeps the scan linear.
struct AnchorTail {
    qsizetype href = 0;
    qsizetype closingQuote = 0;
    qsizetype tagEnd = 0;
    qsizetype textEnd = 0;
};

std::optional<AnchorTail> anchorTail(QStringView text, qsizetype href, const Positions& quotes, const Positions& gts,
                                     const Positions& lts)
{
    const qsizetype n = text.size();
    if (href + 5 >= n || !isQuote(text[href + 5]))
        return std::nullopt;
    const qsizetype closing = nextAt(quotes, href + 6);
    if (closing < 0 || closing == href + 6)
        return std::nullopt;
    const qsizetype tagEnd = nextAt(gts, closing + 1);
    if (tagEnd < 0)
        return std::nullopt;
    const qsizetype textEnd = nextAt(lts, tagEnd + 1);
    if (textEnd < 0 || textEnd + 3 >= n || text[textEnd + 1] != u'/' || lowerASCII(text[textEnd + 2]) != 'a'
        || text[textEnd + 3] != u'>')
        return std::nullopt;
    return AnchorTail{href, closing, tagEnd, textEnd};
}

std::optional<QDateTime> anchorDate(QStringView anchor)
{
    constexpr QLatin1StringView key("add_date=");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = findFolded(anchor, key, from);
        if (at < 0)
            return std::nullopt;
        qsizetype digits = at + key.size();
        if (digits < anchor.size() && isQuote(anchor[digits]))
            ++digits;
        qsizetype end = digits;
        while (end < anchor.size() && anchor[end] >= u'0' && anchor[end] <= u'9')
            ++end;
        if (end == digits) {
            from = at + 1;
            continue;
        }
        bool ok = false;
        double value = anchor.sliced(digits, end - digits).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (value > 1e11)
            value /= 1000;
        return dateFromUnixSeconds(value);
    }
}

} // namespace

namespace detail {

QList<BookmarkMatch> bookmarkMatches(QStringView text)
{
    const qsizetype n = text.size();
    Positions gts;
    Positions lts;
    Positions quotes;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'>')
            gts.push_back(i);
        else if (c == u'<')
            lts.push_back(i);
        else if (isQuote(c))
            quotes.push_back(i);
    }
    // Every `href=` whose anchor rest fits, in text order.
    std::vector<AnchorTail> tails;
    constexpr QLatin1StringView href("href=");
    for (qsizetype at = findFolded(text, href); at >= 0; at = findFolded(text, href, at + 1)) {
        if (const auto tail = anchorTail(text, at, quotes, gts, lts))
            tails.push_back(*tail);
    }

    QList<BookmarkMatch> matches;
    qsizetype cursor = 0;
    for (auto lt = lts.cbegin(); lt != lts.cend(); ++lt) {
        const qsizetype p = *lt;
        if (p < cursor || p + 2 >= n)
            continue;
        const char kind = lowerASCII(text[p + 1]);
        if (kind == 'h' && isHeadingDigit(text[p + 2])) {
            const qsizetype close = nextAt(gts, p + 3);
            const qsizetype textEnd = close < 0 ? -1 : nextAt(lts, close + 1);
            if (textEnd >= 0 && textEnd + 4 < n && text[textEnd + 1] == u'/' && lowerASCII(text[textEnd + 2]) == 'h'
                && isHeadingDigit(text[textEnd + 3]) && text[textEnd + 4] == u'>') {
                BookmarkMatch match;
                match.start = p;
                match.end = textEnd + 5;
                match.heading = true;
                match.headingText = text.sliced(close + 1, textEnd - close - 1);
                matches.append(match);
                cursor = match.end;
            }
            continue;
        }
        if (kind != 'a' || !text[p + 2].isSpace())
            continue;
        // The attributes before `href=` stop at the tag's first ">"; of the
        // `href=` inside them the last one that fits wins, as a greedy
        // expression would backtrack to it.
        const qsizetype close = nextAt(gts, p + 3);
        if (close < 0)
            continue;
        auto last = std::upper_bound(tails.cbegin(), tails.cend(), close - 6,
                                     [](qsizetype bound, const AnchorTail& tail) { return bound < tail.href; });
        if (last == tails.cbegin())
            continue;
        const AnchorTail& tail = *std::prev(last);
        if (tail.href < p + 3)
            continue;
        BookmarkMatch match;
        match.start = p;
        match.end = tail.textEnd + 4;
        match.address = text.sliced(tail.href + 6, tail.closingQuote - tail.href - 6);
        match.anchorText = text.sliced(tail.tagEnd + 1, tail.textEnd - tail.tagEnd - 1);
        matches.append(match);
        cursor = match.end;
    }
    return matches;
}

} // namespace detail

QList<ImportItem> bookmarkHTMLItems(const QString& text)
{
    QList<ImportItem> items;
    bool inArchive = false;
    for (const detail::BookmarkMatch& match : detail::bookmarkMatches(text)) {
        if (match.heading) {
            inArchive = match.headingText.toString().toLower().contains(u"archive");
            continue;
        }
        const std::optional<QUrl> address = listWebLink(match.address);
        if (!address)
            continue;
        const QStringView anchor = QStringView(text).sliced(match.start, match.end - match.start);
        ImportItem item;
        item.url = *address;
        item.title = decodeTitleEntities(match.anchorText.toString());
        item.archived = inArchive;
        item.date = anchorDate(anchor);
        item.starred = findFolded(anchor, QLatin1StringView("tags=\"")) >= 0
                       && findFolded(anchor, QLatin1StringView("starred")) >= 0;
        items.append(std::move(item));
    }
    return items;
}

QString decodeTitleEntities(const QString& title)
{
    if (!title.contains(u'&'))
        return title.trimmed();
    QString text = title;
    // "&amp;" first, so "&amp;lt;" ends as "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("\u2019"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text.trimmed();
}

QList<ImportItem> plainLinkItems(const QString& text)
{
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\"')\\]]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QList<ImportItem> items;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        if (const std::optional<QUrl> address = listWebLink(it.next().capturedView()))
            items.append(ImportItem{*address, std::nullopt, std::nullopt, false, false});
    }
    return items;
}

} // namespace quillmar
