#pragma once

#include "reader/shared_quote.h"
#include "store/article.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillmar {

// Fitting a shared quote onto a card of fixed width: long quotes are cut at a
// sentence end, context is printed only around quotes of 100 words or fewer,
// and the font shrinks as the text grows. Lengths count characters as the
// user sees them.

// Runs of characters that are not white space (line breaks included).
QStringList splitWords(const QString& text);
// Whether a word ends a sentence: ".", "!" or "?" followed only by closing
// quotation marks, apostrophes, parentheses or brackets.
bool endsSentence(const QString& word);

QString fittedQuote(const SharedQuote& quote);
QString fittedBefore(const SharedQuote& quote);
QString fittedAfter(const SharedQuote& quote);

// 40, 35, 31, 27 or 24 points for the three fitted texts together.
int quoteFontSize(const SharedQuote& quote);
// The site, then " · " and the byline when there is one that differs.
QString quoteFooterLine(const SharedQuote& quote);

// One run of the card's quote text; `washed` runs get the highlight colour.
struct QuoteRun {
    QString text;
    bool washed = false;

    bool operator==(const QuoteRun&) const = default;
};
// The quote alone when there is no context; else before, the washed quote
// and after, with nothing inserted between them.
QList<QuoteRun> quoteText(const SharedQuote& quote);

// The product's web domain, a build setting; empty when none is set.
QString productWebDomain();

// The link that shares an article: the product's share page with the
// article's address, its title's first 200 characters and its publication;
// the article's own address when no web domain is set. None for an article
// whose address is not a web address.
std::optional<QUrl> articleShareLink(const Article& article, const QString& webDomain = productWebDomain());

} // namespace quillmar
