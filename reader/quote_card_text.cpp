#include "reader/quote_card_text.h"

#include "platform/text.h"
#include "store/source_name.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

#ifndef QUILLMAR_WEB_DOMAIN
#define QUILLMAR_WEB_DOMAIN ""
#endif

namespace quillmar {

namespace {

constexpr int quoteWordLimit = 100;
constexpr int contextWordLimit = 25;
// Text without spaces to cut at (a long token, a passage in Chinese or
// Japanese) is held to characters instead: about what the word limits allow
// for ordinary prose, so such text fits the card as words would.
constexpr qsizetype quoteCharacterLimit = 1000;
constexpr qsizetype contextCharacterLimit = 200;
// Spaced text keeps to the word limits alone: its words may be long
// ("extraordinarily"), and only where they run past this many characters
// each on average is there text without spaces to hold to characters.
constexpr qsizetype charactersPerWord = 30;

bool longerThan(QStringView text, qsizetype characters)
{
    // A text of no more code units than that cannot hold more characters.
    return text.size() > characters && firstCharacters(text, characters).size() < text.size();
}

// The characters a text may hold: the limit, or more where its words would
// fill more at an ordinary length.
qsizetype characterAllowance(const QString& text, qsizetype limit)
{
    return std::max(limit, splitWords(text).size() * charactersPerWord);
}

bool beyondAllowance(const QString& text, qsizetype limit)
{
    return longerThan(text, limit) && longerThan(text, characterAllowance(text, limit));
}

// The first `limit` characters and "…", cut back to a blank in their second
// half when there is one, so a cut falls between words where it can.
QString headOf(QStringView text, qsizetype limit)
{
    QStringView head = firstCharacters(text, limit);
    for (qsizetype i = head.size() - 1; i >= head.size() / 2; --i) {
        if (head[i].isSpace()) {
            head = head.left(i);
            break;
        }
    }
    return head.toString() + QStringLiteral("\u2026");
}

// "…" and the last `limit` characters, cut forward to a blank in their first
// half when there is one.
QString tailOf(QStringView text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    for (qsizetype n = 0; n < limit && finder.toPreviousBoundary() > 0; ++n) {
    }
    QStringView tail = text.mid(finder.position());
    for (qsizetype i = 0; i < tail.size() / 2; ++i) {
        if (tail[i].isSpace()) {
            tail = tail.mid(i + 1);
            break;
        }
    }
    return QStringLiteral("\u2026") + tail.toString();
}

QString joined(const QStringList& words, qsizetype from, qsizetype count)
{
    return words.mid(from, count).join(QLatin1Char(' '));
}


QString wordsOfQuote(const SharedQuote& quote)
{
    const QStringList words = splitWords(quote.text);
    if (words.size() <= quoteWordLimit)
        return quote.text;
    for (qsizetype i = quoteWordLimit - 1; i >= 0; --i) {
        if (!endsSentence(words[i]))
            continue;
        // A cut that keeps at least 51 words; an earlier one would waste the card.
        if (i + 1 >= 51)
            return joined(words, 0, i + 1) + QStringLiteral(" \u2026");
        break;
    }
    return joined(words, 0, quoteWordLimit) + QStringLiteral("\u2026");
}

QString wordsBefore(const SharedQuote& quote)
{
    const QStringList words = splitWords(quote.before);
    if (words.size() <= contextWordLimit)
        return quote.before;
    const QStringList last = words.mid(words.size() - contextWordLimit);
    for (qsizetype i = 0; i < last.size(); ++i) {
        if (!endsSentence(last[i]))
            continue;
        // Start after the sentence end only when at least five words follow it.
        if (i < 20)
            return joined(last, i + 1, -1) + QLatin1Char(' ');
        break;
    }
    return QStringLiteral("\u2026") + last.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

QString wordsAfter(const SharedQuote& quote)
{
    const QStringList words = splitWords(quote.after);
    if (words.size() <= contextWordLimit)
        return quote.after;
    const QString lead = quote.after.at(0).isSpace() ? QStringLiteral(" ") : QString();
    for (qsizetype i = contextWordLimit - 1; i >= 0; --i) {
        if (endsSentence(words[i]))
            return lead + joined(words, 0, i + 1);
    }
    return lead + joined(words, 0, contextWordLimit) + QStringLiteral("\u2026");
}

bool quoteTooLong(const SharedQuote& quote)
{
    return splitWords(quote.text).size() > quoteWordLimit || beyondAllowance(quote.text, quoteCharacterLimit);
}

} // namespace

QStringList splitWords(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            if (start >= 0)
                words.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        words.append(text.mid(start));
    return words;
}

bool endsSentence(const QString& word)
{
    static const QRegularExpression pattern(QStringLiteral("[.!?][\\x{201D}\"\\x{2019}')\\]]*$"));
    return pattern.match(word).hasMatch();
}

QString fittedQuote(const SharedQuote& quote)
{
    const QString fitted = wordsOfQuote(quote);
    return beyondAllowance(fitted, quoteCharacterLimit)
               ? headOf(fitted, characterAllowance(fitted, quoteCharacterLimit))
               : fitted;
}

QString fittedBefore(const SharedQuote& quote)
{
    if (quoteTooLong(quote))
        return {};
    const QString fitted = wordsBefore(quote);
    return beyondAllowance(fitted, contextCharacterLimit)
               ? tailOf(fitted, characterAllowance(fitted, contextCharacterLimit))
               : fitted;
}

QString fittedAfter(const SharedQuote& quote)
{
    if (quoteTooLong(quote))
        return {};
    const QString fitted = wordsAfter(quote);
    return beyondAllowance(fitted, contextCharacterLimit)
               ? headOf(fitted, characterAllowance(fitted, contextCharacterLimit))
               : fitted;
}

int quoteFontSize(const SharedQuote& quote)
{
    const qsizetype n = graphemeCount(fittedBefore(quote)) + graphemeCount(fittedQuote(quote))
                        + graphemeCount(fittedAfter(quote));
    if (n < 260)
        return 40;
    if (n < 480)
        return 35;
    if (n < 760)
        return 31;
    if (n < 1100)
        return 27;
    return 24;
}

QString quoteFooterLine(const SharedQuote& quote)
{
    QStringList parts{quote.site};
    if (quote.byline && !quote.byline->isEmpty() && *quote.byline != quote.site)
        parts.append(*quote.byline);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QList<QuoteRun> quoteText(const SharedQuote& quote)
{
    const QString before = fittedBefore(quote);
    const QString after = fittedAfter(quote);
    if (before.isEmpty() && after.isEmpty())
        return {{fittedQuote(quote), false}};
    QList<QuoteRun> runs;
    if (!before.isEmpty())
        runs.append({before, false});
    runs.append({fittedQuote(quote), true});
    if (!after.isEmpty())
        runs.append({after, false});
    return runs;
}

QString productWebDomain()
{
    return QStringLiteral(QUILLMAR_WEB_DOMAIN).trimmed();
}

std::optional<QUrl> articleShareLink(const Article& article, const QString& webDomain)
{
    if (!article.url.scheme().startsWith(QLatin1String("http")))
        return std::nullopt;
    // Without a share page of our own the article's address is the link.
    if (webDomain.isEmpty())
        return article.url;
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString query = QStringLiteral("u=") + value(QString::fromUtf8(article.url.toEncoded()))
                          + QStringLiteral("&t=") + value(firstCharacters(article.title, 200).toString())
                          + QStringLiteral("&p=") + value(sourceName(article));
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(webDomain);
    link.setPath(QStringLiteral("/s/"));
    link.setQuery(query, QUrl::StrictMode);
    return link;
}

} // namespace quillmar
