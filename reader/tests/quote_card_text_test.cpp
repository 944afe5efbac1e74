#include "platform/text.h"
#include "reader/quote_card_text.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// "w1 w2 … wn", with a full stop after the words listed in `ends`.
QString words(int n, std::initializer_list<int> ends = {}, const QString& stem = QStringLiteral("w"))
{
    QStringList list;
    for (int i = 1; i <= n; ++i) {
        QString word = stem + QString::number(i);
        if (std::find(ends.begin(), ends.end(), i) != ends.end())
            word += QLatin1Char('.');
        list.append(word);
    }
    return list.join(QLatin1Char(' '));
}

SharedQuote quote(const QString& text, const QString& before = {}, const QString& after = {})
{
    SharedQuote q;
    q.text = text;
    q.before = before;
    q.after = after;
    return q;
}

} // namespace

TEST(QuoteFitting, SentenceEnds)
{
    const struct {
        const char* word;
        bool ends;
    } cases[] = {{"end.", true}, {"why?\u201D", true}, {"so.)", true}, {"yes!'\"]", true},
                 {"word", false}, {"comma,\u201D", false}, {".x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(endsSentence(QString::fromUtf8(c.word)), c.ends) << c.word;
    EXPECT_EQ(splitWords(QStringLiteral("  a\tb\n\nc ")), (QStringList{"a", "b", "c"}));
}

TEST(QuoteFitting, LongQuotesAreCutAndLoseTheirContext)
{
    const QString context = words(10, {}, QStringLiteral("c"));
    // 100 words: whole, with both contexts.
    const SharedQuote hundred = quote(words(100), context, context);
    EXPECT_EQ(fittedQuote(hundred), words(100));
    EXPECT_EQ(fittedBefore(hundred), context);
    EXPECT_EQ(quoteText(hundred).size(), 3);
    // 101 words with a sentence end at word 51: cut there, with " …", no context.
    const SharedQuote at51 = quote(words(101, {51}), context, context);
    EXPECT_EQ(fittedQuote(at51), words(51, {51}) + QStringLiteral(" \u2026"));
    EXPECT_EQ(fittedBefore(at51), QString());
    EXPECT_EQ(fittedAfter(at51), QString());
    EXPECT_EQ(quoteText(at51), (QList<QuoteRun>{{fittedQuote(at51), false}}));
    // The last end at word 50: the first 100 words, then "…" directly.
    EXPECT_EQ(fittedQuote(quote(words(101, {20, 50}))), words(100, {20, 50}) + QStringLiteral("\u2026"));
}

TEST(QuoteFitting, ContextsAreCutToTwentyFiveWords)
{
    // 25 words stay exactly as sent, line breaks included.
    const QString sent = words(25).replace(QStringLiteral(" w7 "), QStringLiteral("\n w7  "));
    EXPECT_EQ(fittedBefore(quote(QStringLiteral("q"), sent)), sent);
    EXPECT_EQ(fittedAfter(quote(QStringLiteral("q"), {}, sent)), sent);

    struct Case {
        QString before;
        QString fitted;
    };
    const QList<Case> befores{
        // 30 words, the last 25 (w6…w30) end a sentence at their 21st (w26): no cut there.
        {words(30, {26}), QStringLiteral("\u2026") + words(30, {26}).section(QLatin1Char(' '), 5) + QLatin1Char(' ')},
        // An end at the 20th of them (w25) leaves five words after it.
        {words(30, {25}), QStringLiteral("w26 w27 w28 w29 w30 ")},
    };
    for (const Case& c : befores)
        EXPECT_EQ(fittedBefore(quote(QStringLiteral("q"), c.before)), c.fitted);

    const QList<Case> afters{
        {QStringLiteral(" ") + words(30, {3, 12}), QStringLiteral(" ") + words(12, {3, 12})},
        {words(30), words(25) + QStringLiteral("\u2026")},
    };
    for (const Case& c : afters)
        EXPECT_EQ(fittedAfter(quote(QStringLiteral("q"), {}, c.before)), c.fitted);
}

TEST(QuoteFitting, FontSizeFollowsTheCharacterCount)
{
    const struct {
        int characters;
        int size;
    } cases[] = {{259, 40}, {260, 35}, {479, 35}, {480, 31}, {759, 31}, {760, 27}, {1099, 27}, {1100, 24}};
    for (const auto& c : cases) {
        // Split between quote and context; an accented letter counts once.
        const QString text = QString(c.characters - 100, QLatin1Char('x'));
        QString before = QString(99, QLatin1Char('y')) + QStringLiteral("e\u0301");
        EXPECT_EQ(quoteFontSize(quote(text, before)), c.size) << c.characters;
    }
}

TEST(QuoteFitting, FooterLineForms)
{
    const struct {
        const char* site;
        std::optional<const char*> byline;
        const char* line;
    } cases[] = {{"Site", std::nullopt, "Site"},
                 {"Site", "Site", "Site"},
                 {"Site", "", "Site"},
                 {"Site", "Ann Lee", "Site \u00B7 Ann Lee"},
                 {"", "Ann Lee", " \u00B7 Ann Lee"}};
    for (const auto& c : cases) {
        SharedQuote q;
        q.site = QString::fromUtf8(c.site);
        if (c.byline)
            q.byline = QString::fromUtf8(*c.byline);
        EXPECT_EQ(quoteFooterLine(q), QString::fromUtf8(c.line));
    }
}

TEST(ArticleShareLink, SharePageValuesAndItsAbsence)
{
    Article article;
    article.title = QString(150, QLatin1Char('a')) + QString(80, QLatin1Char('b'));
    article.url = QUrl(QStringLiteral("https://example.com/a?x=1&y=2"));
    article.site = QStringLiteral("Example & Co");
    const std::optional<QUrl> link = articleShareLink(article, QStringLiteral("quillmar.example"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), QStringLiteral("https"));
    EXPECT_EQ(link->host(), QStringLiteral("quillmar.example"));
    EXPECT_EQ(link->path(), QStringLiteral("/s/"));
    const QUrlQuery query(*link);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 3);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), article.url.toString());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), article.title.left(200));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded), QStringLiteral("Example & Co"));

    // No share page: the article's own address.
    EXPECT_EQ(articleShareLink(article, QString()), article.url);
    article.url = QUrl(QStringLiteral("quillmar-file:Originals/a.pdf"));
    EXPECT_FALSE(articleShareLink(article, QStringLiteral("quillmar.example")));
    EXPECT_FALSE(articleShareLink(article, QString()));
}

TEST(QuoteFitting, TextWithoutSpacesIsHeldToCharacters)
{
    // One token far past the card: its first thousand characters, no context.
    const QString token(300000, QLatin1Char('k'));
    const SharedQuote huge = quote(token, words(5), words(5));
    EXPECT_EQ(fittedQuote(huge), token.left(1000) + QStringLiteral("\u2026"));
    EXPECT_EQ(fittedBefore(huge), QString());
    EXPECT_EQ(fittedAfter(huge), QString());

    // A Japanese passage has no spaces either; a character outside the basic
    // plane counts once.
    QString japanese;
    for (int i = 0; i < 2160; ++i)
        japanese += i % 10 == 9 ? QStringLiteral("\U00020B9F") : QStringLiteral("\u672C");
    const QString fitted = fittedQuote(quote(japanese));
    EXPECT_EQ(graphemeCount(fitted), 1001);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("\u2026")));

    // Context without spaces: the 200 characters nearest the quote.
    const QString context(500, QChar(0x6587));
    const SharedQuote withContext = quote(QStringLiteral("q"), context, context);
    EXPECT_EQ(fittedBefore(withContext), QStringLiteral("\u2026") + context.right(200));
    EXPECT_EQ(fittedAfter(withContext), context.left(200) + QStringLiteral("\u2026"));

    // Where a blank lies near the limit, the cut falls there.
    const QString spaced = QString(900, QLatin1Char('a')) + QLatin1Char(' ') + QString(400, QLatin1Char('b'));
    EXPECT_EQ(fittedQuote(quote(spaced)), QString(900, QLatin1Char('a')) + QStringLiteral("\u2026"));
    // Prose within the word limits is untouched.
    EXPECT_EQ(fittedQuote(quote(words(100))), words(100));
}

// The character limits are for text with no space to cut at; spaced text,
// however long its words, keeps to the word limits alone.
TEST(QuoteFitting, LongWordsKeepToTheWordLimits)
{
    const auto repeated = [](const QString& word, int n) { return QStringList(n, word).join(QLatin1Char(' ')); };
    const QString longWord = QStringLiteral("extraordinarily");
    const QString hundred = repeated(longWord, 100);
    const QString context = repeated(longWord, 25);
    const SharedQuote whole = quote(hundred, context, context);
    EXPECT_EQ(fittedQuote(whole), hundred);
    EXPECT_EQ(fittedBefore(whole), context);
    EXPECT_EQ(fittedAfter(whole), context);
    EXPECT_EQ(quoteText(whole).size(), 3) << "printed with its context";

    // Past the word limits it is cut by words, as any prose.
    const SharedQuote longer = quote(repeated(longWord, 101), repeated(longWord, 40), repeated(longWord, 40));
    EXPECT_EQ(fittedQuote(longer), hundred + QStringLiteral("\u2026"));
    EXPECT_EQ(fittedBefore(longer), QString());
    const SharedQuote cutContext = quote(longWord, repeated(longWord, 40), QLatin1Char(' ') + repeated(longWord, 40));
    EXPECT_EQ(fittedBefore(cutContext), QStringLiteral("\u2026") + context + QLatin1Char(' '));
    EXPECT_EQ(fittedAfter(cutContext), QLatin1Char(' ') + context + QStringLiteral("\u2026"));

    // Runs without spaces between a few blanks are still held to characters.
    const QString passage = repeated(QString(300, QChar(0x6587)), 20);
    const SharedQuote spacedRuns = quote(passage, words(5), words(5));
    EXPECT_EQ(fittedQuote(spacedRuns), repeated(QString(300, QChar(0x6587)), 3) + QStringLiteral("\u2026"))
        << "cut at the last blank before the thousandth character";
    EXPECT_EQ(fittedBefore(spacedRuns), QString());
    const QString contextRuns = repeated(QString(100, QChar(0x6587)), 6);
    const SharedQuote withRuns = quote(QStringLiteral("q"), contextRuns, contextRuns);
    EXPECT_EQ(fittedBefore(withRuns), QStringLiteral("\u2026") + QString(100, QChar(0x6587)));
    EXPECT_EQ(fittedAfter(withRuns), QString(100, QChar(0x6587)) + QStringLiteral("\u2026"));
}
