#include "follows/suggestions.h"

#include "platform/html_entities.h"
#include "follows/page_text.h"
#include "platform/address.h"
#include "platform/text.h"

namespace quillmar {
namespace {

// The pages are outside text of up to 400,000 characters read on the main
// thread. The patterns this scan answers for took seconds there in ICU and
// in PCRE2 on crafted pages ("<meta property='og:site_name' x" repeated
// without a ">"), so each is matched by hand in one pass, with the same
// first match the patterns give.

// Whether `text` at `at` reads `word` (ASCII, lower case), ignoring case the
// way a caseless Unicode pattern does: by case folding, so "ſ" reads as "s".
bool readsAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = text[at + i];
        if (c != QLatin1Char(word[i]) && c.toCaseFolded() != QLatin1Char(word[i]))
            return false;
    }
    return true;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The next place `word` starts at or after `from`, or -1.
qsizetype findWord(QStringView text, qsizetype from, qsizetype end, QLatin1StringView word)
{
    const QChar first = QLatin1Char(word[0]);
    for (qsizetype i = std::max<qsizetype>(from, 0); i + word.size() <= end; ++i) {
        const QChar c = text[i];
        if ((c == first || c.toCaseFolded() == first) && readsAt(text, i, word))
            return i;
    }
    return -1;
}

// <meta[^>]+property=["']og:site_name["'][^>]*>, caseless: the tag, or empty.
QStringView siteNameTag(QStringView page)
{
    const QLatin1StringView meta("<meta");
    const QLatin1StringView property("property=");
    const QLatin1StringView value("og:site_name");
    qsizetype from = 0;
    while (true) {
        const qsizetype start = findWord(page, from, page.size(), meta);
        if (start < 0)
            return {};
        const qsizetype close = page.indexOf(u'>', start + meta.size());
        if (close < 0)
            return {}; // no later tag can close either
        // At least one character between the name and the attribute.
        for (qsizetype at = findWord(page, start + meta.size() + 1, close, property); at >= 0;
             at = findWord(page, at + 1, close, property)) {
            const qsizetype open = at + property.size();
            const qsizetype shut = open + 1 + value.size();
            if (shut < close && isQuote(page[open]) && readsAt(page, open + 1, value) && isQuote(page[shut]))
                return page.mid(start, close - start + 1);
        }
        // A "<meta" inside this tag would end at the same ">" and fail too.
        from = close + 1;
    }
}

// content=["']([^"']+)["'], case significant: the captured value, or empty.
QStringView contentValue(QStringView tag)
{
    const QStringView attribute(u"content=");
    for (qsizetype at = tag.indexOf(attribute); at >= 0; at = tag.indexOf(attribute, at + 1)) {
        const qsizetype open = at + attribute.size();
        if (open >= tag.size() || !isQuote(tag[open]))
            continue;
        qsizetype end = open + 1;
        while (end < tag.size() && !isQuote(tag[end]))
            ++end;
        if (end < tag.size() && end > open + 1)
            return tag.mid(open + 1, end - open - 1);
    }
    return {};
}

} // namespace

namespace detail {

QString siteNameFallback(const QUrl& url)
{
    QString host = url.host();
    host.remove(QStringLiteral("www."));
    return host;
}

std::optional<QString> declaredSiteName(const QString& page)
{
    const QStringView tag = siteNameTag(page);
    if (tag.isEmpty())
        return std::nullopt;
    const QStringView value = contentValue(tag);
    if (value.isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> titleText(const QString& page)
{
    // <title[^>]*>([^<]+)</title>, caseless.
    const QStringView text(page);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = findWord(text, from, text.size(), QLatin1StringView("<title"));
        if (start < 0)
            return std::nullopt;
        const qsizetype open = text.indexOf(u'>', start + 6);
        if (open < 0)
            return std::nullopt;
        const qsizetype end = text.indexOf(u'<', open + 1);
        if (end < 0)
            return std::nullopt;
        if (end > open + 1 && readsAt(text, end, QLatin1StringView("</title>")))
            return text.mid(open + 1, end - open - 1).toString();
        // No other title can start before this "<".
        from = end;
    }
}

std::optional<QString> siteNameFromPage(const QString& page)
{
    // A name becomes the follow's name and key, and is compared with the
    // sites of saved articles: it is read as text, its references decoded
    // ("Arts &amp; Letters" is "Arts & Letters") and its blanks, line breaks
    // included, trimmed and run together.
    if (const std::optional<QString> declared = declaredSiteName(page)) {
        const QString name = decodeHtmlText(*declared).simplified();
        if (!name.isEmpty())
            return name;
    }
    const std::optional<QString> title = titleText(page);
    if (!title)
        return std::nullopt;
    const QString text = decodeHtmlText(*title);
    qsizetype cut = 0;
    while (cut < text.size() && !QStringView(u"|\u2013\u2014:").contains(text[cut]))
        ++cut;
    const QString piece = text.left(cut).simplified();
    if (piece.isEmpty() || graphemeCount(piece) >= 50)
        return std::nullopt;
    return piece;
}

} // namespace detail

QCoro::Task<QString> siteDisplayName(QUrl url, PageTextRead read)
{
    const QString fallback = detail::siteNameFallback(url);
    if (url.scheme().isEmpty())
        co_return fallback;
    QUrl home;
    home.setScheme(url.scheme());
    home.setHost(url.host());
    home.setPath(QStringLiteral("/"));
    if (!home.isValid() || home.host().isEmpty())
        co_return fallback;
    if (!read)
        // The site the person typed, and no other host of this machine or
        // its network, redirects included.
        read = [](QUrl page, std::chrono::milliseconds timeout) {
            const QString own = page.host().toLower();
            return fetchPageText(std::move(page), timeout, automaticAddressTest({own}));
        };
    const std::optional<QString> page = co_await read(home, SiteNameWait);
    if (!page)
        co_return fallback;
    co_return detail::siteNameFromPage(*page).value_or(fallback);
}

} // namespace quillmar
