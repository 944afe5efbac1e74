/*
 * Pins the text form of a saved article: a header between two "---" lines, an empty line, then the
 * Markdown body. Writer tests compare exact text, reader tests feed hand-made header lines through
 * one small helper, and round-trip tests write an article, read it back and compare the two with
 * Article::headerDiffers, which is why that comparison has a test of its own. Reads that find no
 * usable saved date take the current time, so tests that look at that date set up a FakeClock
 * first. The default locale and the TZ variable are shared by the whole process, and the two tests
 * that change them set them again before they end.
 */
#include "store/article_file.h"

#include "platform/clock.h"
#include "platform/testing/ci.h"
#include "store/tests/support/article_fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace quillmar {
namespace {

using testing::articleFileText;
using testing::fullArticle;

// The one header line a read cannot do without: a text with no usable url gives no article at all.
// It brings no saved date, so a header of this line alone is saved at the time of the read.
const QString kURL = QStringLiteral("url: \"https://example.org/a\"");

// Builds a whole file from loose header lines and reads it under the id "a". The result is none
// when the text is no article, so callers assert it before they look inside.
std::optional<Article> read(const QStringList& header, const QString& body = QStringLiteral("Body."))
{
    return readArticleFile(articleFileText(header, body), QStringLiteral("a"));
}

// The exact text fixes the order of the lines as well as the escaping, which differs by field: a
// title, an excerpt and a highlight keep a plain "/", while tags write it as "\/". Dates, words,
// progress, place, via and starred stand without quotes. Lines the reader does not know come last,
// below the highlights, with their indentation.
TEST(ArticleFileWriter, WritesEveryFieldInItsPlace)
{
    const QString expected = QStringLiteral(
        "---\n"
        "title: \"On \\\"tides\\\" & the moon/sun \\\\ Über\"\n"
        "url: \"https://example.org/tides/2025?ref=feed\"\n"
        "site: \"The Coast Review\"\n"
        "byline: \"Ada Lovelace\"\n"
        "lang: \"en-GB\"\n"
        "saved: 2025-03-07T09:15:00Z\n"
        "published: 2025-03-06T22:00:05Z\n"
        "read: 2025-03-08T07:30:00Z\n"
        "archived: 2025-03-09T00:00:00Z\n"
        "words: 1234\n"
        "progress: 0.500\n"
        "place: 12:0.250\n"
        "via: follow\n"
        "starred: true\n"
        "tags: [\"oceans\",\"earth\\/moon\"]\n"
        "arrival: \"safari\"\n"
        "excerpt: \"Why the sea\\trises\\ntwice a day.\"\n"
        "highlights: [{\"t\":\"the moon/sun pulls\",\"n\":3,\"note\":\"nice \\\"line\\\"\"},{\"t\":\"twice\",\"n\":7}]\n"
        "source: kindle\n"
        "  indented: kept\n"
        "---\n"
        "\n"
        "# Tides\n\nThe sea — **twice** a day.\n\n> Ebb and flow.\n");
    EXPECT_EQ(writeArticleFile(fullArticle()), expected);
}

// A site, lang or place that is present but empty is left out just like an absent one, yet words
// and excerpt are written even when zero or empty. The 678 ms of the saved date are cut, not
// rounded up to second 6. An empty body still leaves the empty line after "---" and its own line
// feed.
TEST(ArticleFileWriter, LeavesOutEmptyOptionalLines)
{
    Article article;
    article.title = QStringLiteral("T");
    article.url = QUrl(QStringLiteral("https://example.org/a"));
    article.site = QString();
    article.lang = QString();
    article.place = QString();
    // The constructor of QTime takes milliseconds last; they are here to show that the file holds
    // whole seconds only.
    article.savedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    const QString expected = QStringLiteral(
        "---\n"
        "title: \"T\"\n"
        "url: \"https://example.org/a\"\n"
        "saved: 2025-01-02T03:04:05Z\n"
        "words: 0\n"
        "excerpt: \"\"\n"
        "---\n\n\n");
    EXPECT_EQ(writeArticleFile(article), expected);
}

// A value of zero or less writes no line; the others get three decimals, so 0.12345 becomes 0.123.
TEST(ArticleFileWriter, WritesProgressInTheCLocaleWithThreeDecimals)
{
    struct Case { double progress; const char* line; };
    const std::vector<Case> cases = {{0.5, "progress: 0.500\n"}, {1, "progress: 1.000\n"},
                                     {0.12345, "progress: 0.123\n"}, {0, nullptr}, {-0.2, nullptr}};
    // German writes a decimal comma. A writer that followed the default locale would give "0,500",
    // and the reader takes a number with a comma as 0, so the progress would be lost on the next
    // read.
    QLocale::setDefault(QLocale(QLocale::German));
    for (const Case& c : cases) {
        Article article = fullArticle();
        article.progress = c.progress;
        const QString text = writeArticleFile(article);
        // The absent case searches with a leading line feed, so only a header line that starts
        // with the key would fail it, not the word somewhere inside a line.
        if (c.line)
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.line))) << c.progress;
        else
            EXPECT_FALSE(text.contains(QStringLiteral("\nprogress:"))) << c.progress;
    }
    // The default locale holds for the whole process; German left in place would reach the tests
    // that run after this one.
    QLocale::setDefault(QLocale::c());
}

// Place, via and the kept extra lines are written without quotes, so a line break inside one would
// start a new header line. Here the place would bring a second url, which wins because the later
// line counts, and the "---" in via or extra would close the header early and push the rest into
// the body.
TEST(ArticleFileWriter, KeepsUnquotedValuesOnTheirLine)
{
    Article article = fullArticle();
    article.place = QStringLiteral("3:0.5\nurl: \"https://elsewhere.example/\"");
    article.via = QStringLiteral("follow\r\n---");
    article.extra = {QStringLiteral("note: one\n---\ntwo")};
    const auto back = readArticleFile(writeArticleFile(article), article.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, article.url);
    EXPECT_EQ(back->place, QStringLiteral("3:0.5 url: \"https://elsewhere.example/\""));
    // Each line break character becomes one space: "\r\n" is two characters and leaves two spaces.
    EXPECT_EQ(back->via, QStringLiteral("follow  ---"));
    EXPECT_EQ(back->extra, QStringList{QStringLiteral("note: one --- two")});
    EXPECT_EQ(back->body, article.body);
}

TEST(ArticleFileRoundTrip, ReadsBackWhatItWrote)
{
    const Article article = fullArticle();
    const auto back = readArticleFile(writeArticleFile(article), article.id);
    ASSERT_TRUE(back);
    // headerDiffers passes over the id, which is not in the text but handed to the reader, so the
    // id needs its own check below.
    EXPECT_FALSE(Article::headerDiffers(article, *back));
    EXPECT_EQ(back->id, article.id);
}

// Each case states one loss, or that there is none, and everything else in the article has to come
// back equal.
TEST(ArticleFileRoundTrip, LosesOnlyWhatTheFormatCannotHold)
{
    // `change` runs before the article is written; `expect` runs afterwards on the same article
    // and turns it into what the read should have given. An empty `expect` means the change
    // survives whole. For instance 999 ms are added, the file keeps whole seconds, and `expect`
    // takes the 999 ms off again.
    struct Case { const char* name; std::function<void(Article&)> change; std::function<void(Article&)> expect; };
    const std::vector<Case> cases = {
        {"fractions of a second",
         [](Article& a) { a.savedAt = a.savedAt.addMSecs(999); a.readAt = a.readAt->addMSecs(1); },
         [](Article& a) { a.savedAt = a.savedAt.addMSecs(-999); a.readAt = a.readAt->addMSecs(-1); }},
        {"progress to three decimals", [](Article& a) { a.progress = 0.12345; }, [](Article& a) { a.progress = 0.123; }},
        {"line breaks around the body", [](Article& a) { a.body = QStringLiteral("\n\r\n Text \n\u2028"); },
         [](Article& a) { a.body = QStringLiteral(" Text "); }},
        {"empty site and language", [](Article& a) { a.site = QString(); a.lang = QString(); },
         [](Article& a) { a.site.reset(); a.lang.reset(); }},
        {"zero words recounted", [](Article& a) { a.wordCount = 0; a.body = QStringLiteral("one two three"); },
         [](Article& a) { a.wordCount = 3; }},
        {"Chinese count takes the larger", [](Article& a) { a.lang = QStringLiteral("ZH-Hans"); a.wordCount = 2; a.body = QStringLiteral("中文的文章"); },
         [](Article& a) { a.wordCount = 1 + 3; }},
        {"Japanese stored count kept when larger", [](Article& a) { a.lang = QStringLiteral("ja"); a.wordCount = 99; a.body = QStringLiteral("日本"); },
         [](Article&) {}},
        {"empty body", [](Article& a) { a.body.clear(); }, [](Article&) {}},
        {"title with a line break", [](Article& a) { a.title = QStringLiteral("Two\nlines\r\u0001"); }, [](Article&) {}},
        {"no highlights, tags or extra", [](Article& a) { a.highlights.clear(); a.tags.clear(); a.extra.clear(); }, [](Article&) {}},
        {"body holding a header-like block", [](Article& a) { a.body = QStringLiteral("---\ntitle: \"x\"\n---\n\nMore"); }, [](Article&) {}},
    };
    for (const Case& c : cases) {
        Article article = fullArticle();
        c.change(article);
        const auto back = readArticleFile(writeArticleFile(article), article.id);
        ASSERT_TRUE(back) << c.name;
        // Has to come after the write: applied earlier, it would hide the loss the case is about.
        c.expect(article);
        EXPECT_FALSE(Article::headerDiffers(article, *back)) << c.name;
    }
}

// A "---" directly below the opening line does not close the header, since the title and url after
// it are still read. Were it kept and written back further down among the header lines, the next
// read would stop there and take the remaining lines for body text.
TEST(ArticleFileRoundTrip, ADoubledOpeningLineNeverEndsTheHeaderOnTheNextRead)
{
    const QString text = QStringLiteral("---\n---\ntitle: \"Kept\"\nurl: https://example.org/a\nsite: \"Site\"\n---\n\nThe body.\n");
    const auto first = readArticleFile(text, QStringLiteral("a"));
    ASSERT_TRUE(first);
    const QString rewritten = writeArticleFile(*first);
    const auto second = readArticleFile(rewritten, QStringLiteral("a"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title, QStringLiteral("Kept"));
    EXPECT_EQ(second->site, QStringLiteral("Site"));
    EXPECT_EQ(second->body, QStringLiteral("The body."));
    // After one read and write the text has settled: reading and writing it again gives the same
    // characters.
    EXPECT_EQ(writeArticleFile(*second), rewritten);

    // A key the reader did not know because of a line break in it must not
    // come back as that field once written.
    const QString brokenKey = QStringLiteral("---\ntitle: \"Kept\"\nurl: https://example.org/a\nsite\r\r: \"Other\"\n---\n\nThe body.\n");
    // From here on this variable hides the helper function of the same name, so the text goes to
    // readArticleFile directly.
    const auto read = readArticleFile(brokenKey, QStringLiteral("a"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->site.has_value());
    const auto back = readArticleFile(writeArticleFile(*read), QStringLiteral("a"));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->site.has_value());
    EXPECT_EQ(back->title, QStringLiteral("Kept"));
}

// These texts give none, not an article with gaps. The delimiter lines must be exactly "---" ended
// by a line feed, so a file with "\r\n" is refused as a whole. An indented url belongs to the key
// above it and does not count as a url of its own.
TEST(ArticleFileReader, RejectsTextThatIsNoArticle)
{
    struct Case { const char* name; QString text; };
    const std::vector<Case> cases = {
        {"empty", QString()},
        {"carriage returns", QStringLiteral("---\r\ntitle: \"x\"\r\nurl: \"https://e.org/\"\r\n---\r\n\r\nBody\r\n")},
        {"no opening line", QStringLiteral("title: x\n") + kURL + QStringLiteral("\n---\n\nBody\n")},
        {"no closing line", QStringLiteral("---\n") + kURL + QStringLiteral("\n\nBody\n")},
        {"no url", articleFileText({QStringLiteral("title: \"x\"")})},
        {"empty url", articleFileText({QStringLiteral("url: \"\"")})},
        {"url that does not parse", articleFileText({QStringLiteral("url: \"http://exa mple.org/\"")})},
        {"url only as an indented line", articleFileText({QStringLiteral("title: x"), QStringLiteral("  url: \"https://e.org\"")})},
        {"plain Markdown", QStringLiteral("# Notes\n\n---\n\nMore\n")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(readArticleFile(c.text, QStringLiteral("a"))) << c.name;
}

// Only the url can make a read fail. A bad value in another line costs just that field, which
// falls back as if the line were missing.
TEST(ArticleFileReader, FallsBackForMissingAndMalformedValues)
{
    // Must exist before the read: "yesterday" is no date, so savedAt takes the clock's time, and
    // only a fixed clock lets the check below ask for equality.
    FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC));
    // "words: 12 words" is not a whole number, so the 12 is not used and the body is counted: 3.
    // "True" is not "true", and a place of blanks or an arrival of "" counts as absent.
    const auto article = read({kURL, QStringLiteral("saved: yesterday"), QStringLiteral("words: 12 words"),
                               QStringLiteral("progress: 1.5"), QStringLiteral("starred: True"),
                               QStringLiteral("place:   "), QStringLiteral("arrival: \"\"")},
                              QStringLiteral("Three words here"));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, QStringLiteral("Untitled"));
    EXPECT_EQ(article->savedAt, clock.now());
    EXPECT_EQ(article->wordCount, 3);      // unreadable count: recounted
    EXPECT_EQ(article->progress, 1.5);     // no clamping
    EXPECT_FALSE(article->starred);
    EXPECT_FALSE(article->place);
    EXPECT_FALSE(article->arrival);
    EXPECT_EQ(article->excerpt, QString());
    EXPECT_FALSE(article->site);
    EXPECT_FALSE(article->arriving);
}

// The number is read the same way whatever the locale: a sign, an exponent and blanks around it
// are fine, but a comma, trailing words or non-ASCII digits make the whole value 0. Nothing is
// clamped, so -0.5 is kept in memory, although the writer leaves a negative progress out.
TEST(ArticleFileReader, ReadsProgressAsOneDecimalNumber)
{
    struct Case { const char* value; double progress; };
    const std::vector<Case> cases = {
        {"0.250", 0.25}, {" 1.5 ", 1.5}, {"+0.5", 0.5}, {"-0.5", -0.5}, {"5e-1", 0.5},
        {"0,5", 0}, {"1,000", 0}, {"half", 0}, {"0.5 done", 0}, {"", 0}, {"+-1", 0}, {"٠٫٥", 0},
    };
    for (const Case& c : cases) {
        const auto article = read({kURL, QStringLiteral("progress: ") + QString::fromUtf8(c.value)});
        ASSERT_TRUE(article) << c.value;
        EXPECT_EQ(article->progress, c.progress) << c.value;
    }
}

// Traces the walk over the header line by line: a known key sets its field, an indented line
// belongs to the key above it, and a line that is neither is kept in `extra` in its old order so
// that a later write does not lose it.
TEST(ArticleFileReader, WalksHeaderLinesLeniently)
{
    const auto article = read({
        QStringLiteral("Title: x"),                       // keys are case-sensitive
        QStringLiteral("title: \"First\""),
        QStringLiteral("excerpt: \"Wrapped"),
        QStringLiteral("  excerpt continues\""),          // below a known key: the value goes on
        kURL,
        QStringLiteral("custom: value"),
        QStringLiteral("  - item under custom"),          // below another key: kept as it is
        QStringLiteral("\tindented too"),
        QStringLiteral("no colon here"),
        QStringLiteral("   "),
        QStringLiteral("title: \"Second\""),              // the later line wins
        QStringLiteral("site: \"\""),
        QStringLiteral("lang:"),
        QStringLiteral("via:  follow  "),
        QStringLiteral("place: \"1:0.5\""),               // place and via are never unquoted
    });
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, QStringLiteral("Second"));
    // The two lines are joined with one space before the quotes are taken off. Unquoted one by
    // one, neither half would be a whole JSON string and both quote marks would stay in the text.
    EXPECT_EQ(article->excerpt, QStringLiteral("Wrapped excerpt continues"));
    // The line of blanks is missing from the list: it is the only unknown line here that is
    // dropped.
    EXPECT_EQ(article->extra, (QStringList{QStringLiteral("Title: x"), QStringLiteral("custom: value"),
                                           QStringLiteral("  - item under custom"), QStringLiteral("\tindented too"),
                                           QStringLiteral("no colon here")}));
    // An optional without a value is not equal to a plain QString, so this check also proves that
    // the field is present. Arrival differs: an empty one is read as absent.
    EXPECT_EQ(article->site, QString());                // an empty value stays an empty text
    EXPECT_EQ(article->lang, QString());
    EXPECT_EQ(article->via, QStringLiteral("follow"));
    EXPECT_EQ(article->place, QStringLiteral("\"1:0.5\""));
}

// A value on the key's own line is used if there is one; only an empty "tags:" looks at the "- "
// items below it, and only at items directly under that key. Normalising takes off "#", lowers the
// case and folds blanks, so "#A" and " a " become one "a", "B  C" becomes "b c" and "###" leaves
// nothing.
TEST(ArticleFileReader, ReadsTheThreeFormsOfTags)
{
    struct Case { const char* name; QStringList header; QStringList tags; };
    const QStringList ab = {QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<Case> cases = {
        {"comma list", {QStringLiteral("tags: a, b")}, ab},
        {"bracketed list", {QStringLiteral("tags: [a, b]")}, ab},
        {"JSON array", {QStringLiteral("tags: [\"a\",\"b\"]")}, ab},
        {"list items", {QStringLiteral("tags:"), QStringLiteral("  - a"), QStringLiteral("  - b")}, ab},
        {"list items unindented", {QStringLiteral("tags:"), QStringLiteral("- \"a\""), QStringLiteral("- 'b'")}, ab},
        {"line wins over items", {QStringLiteral("tags: c"), QStringLiteral("  - a")}, {QStringLiteral("c")}},
        {"normalised and without repeats", {QStringLiteral("tags: [\"#A\", \" a \", \"B  C\", \"###\"]")},
         {QStringLiteral("a"), QStringLiteral("b c")}},
        {"escaped slash", {QStringLiteral("tags: [\"earth\\/moon\"]")}, {QStringLiteral("earth/moon")}},
        {"empty", {QStringLiteral("tags:")}, {}},
        {"items below another key", {QStringLiteral("other:"), QStringLiteral("  - a")}, {}},
    };
    for (const Case& c : cases) {
        const auto article = read(QStringList{kURL} + c.header);
        ASSERT_TRUE(article) << c.name;
        EXPECT_EQ(article->tags, c.tags) << c.name;
    }
}

// A stored count above zero is believed, except for Chinese and Japanese, where the larger of the
// stored and the counted value is taken: 2 becomes 5, 9 stays 9. The language is matched by its
// start and in any letter case, so "zh-TW" and "JA" qualify while "ko" keeps its 2. Zero, missing
// or out of range means counted from the body.
TEST(ArticleFileReader, RecountsMissingAndChineseOrJapaneseCounts)
{
    struct Case { QString words; QString lang; int expected; };
    const QString body = QStringLiteral("日本語 text here"); // 3 runs + round(3 / 1.5) = 5
    const std::vector<Case> cases = {
        {QStringLiteral("words: 0"), QString(), 5},
        {QString(), QString(), 5},
        {QStringLiteral("words: 2"), QString(), 2},
        {QStringLiteral("words: 2"), QStringLiteral("lang: \"zh-TW\""), 5},
        {QStringLiteral("words: 2"), QStringLiteral("lang: \"JA\""), 5},
        {QStringLiteral("words: 9"), QStringLiteral("lang: \"ja\""), 9},
        {QStringLiteral("words: 2"), QStringLiteral("lang: \"ko\""), 2},
        {QStringLiteral("words: +7"), QString(), 7},
        {QStringLiteral("words: 99999999999"), QString(), 5}, // too large to be a count
    };
    for (const Case& c : cases) {
        QStringList header = {kURL};
        // An empty text in a case means that the line is left out, not that it is written without
        // a value.
        if (!c.words.isEmpty())
            header << c.words;
        if (!c.lang.isEmpty())
            header << c.lang;
        const auto article = read(header, body);
        ASSERT_TRUE(article);
        EXPECT_EQ(article->wordCount, c.expected) << qPrintable(c.words + u' ' + c.lang);
    }
}

// A highlights line that does not decode is treated like one with an unknown key and kept word for
// word in `extra`, so opening and saving the article does not destroy it.
TEST(ArticleFileReader, KeepsUnreadableHighlightsAndNeverLetsThemWin)
{
    const QString broken = QStringLiteral("highlights: [{\"t\":\"x\"}]");  // no "n": does not decode
    const auto article = read({kURL, broken});
    ASSERT_TRUE(article);
    EXPECT_TRUE(article->highlights.isEmpty());
    EXPECT_EQ(article->extra, QStringList{broken});
    // The line feeds on both sides show that the whole line came back, with nothing added at
    // either end.
    EXPECT_TRUE(writeArticleFile(*article).contains(u'\n' + broken + u'\n')); // written back unchanged

    // Once the article gets highlights of its own, the kept line goes: written
    // after them, it would be the one the next read takes.
    Article highlighted = *article;
    highlighted.highlights = {{QStringLiteral("kept"), 1, std::nullopt}};
    // `highlighted` still carries the broken line in its `extra`, copied from the article above;
    // leaving it out is the writer's work, not the caller's.
    const QString text = writeArticleFile(highlighted);
    EXPECT_FALSE(text.contains(broken));
    const auto back = readArticleFile(text, QStringLiteral("a"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->highlights, highlighted.highlights);
    EXPECT_TRUE(back->extra.isEmpty());
}

// Decoding is all or nothing: a single bad element, such as the 2 after a good object, gives none
// for the whole list. That differs from "[]", which is a valid empty list, and it is what sends a
// line to `extra`. The order of keys does not matter, unknown keys are skipped, a null note means
// no note and "" means an empty one. `n` may be negative but must be a whole number.
TEST(ArticleFileReader, DecodesHighlightObjects)
{
    struct Case { QString json; std::optional<QList<Highlight>> highlights; };
    const std::vector<Case> cases = {
        {QStringLiteral("[{\"n\":2,\"t\":\"a/b\",\"note\":null,\"colour\":\"y\"}]"),
         QList<Highlight>{{QStringLiteral("a/b"), 2, std::nullopt}}},
        {QStringLiteral(" [{\"t\":\"a\",\"n\":-1,\"note\":\"\"}] "), QList<Highlight>{{QStringLiteral("a"), -1, QString()}}},
        {QStringLiteral("[]"), QList<Highlight>{}},
        {QStringLiteral("[{\"t\":\"a\",\"n\":1.5}]"), std::nullopt},
        {QStringLiteral("[{\"t\":\"a\",\"n\":\"1\"}]"), std::nullopt},
        {QStringLiteral("[{\"t\":\"a\",\"n\":1,\"note\":3}]"), std::nullopt},
        {QStringLiteral("[{\"t\":\"a\",\"n\":1},2]"), std::nullopt},
        {QStringLiteral("{\"t\":\"a\",\"n\":1}"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        // Half a surrogate pair alone is read as the writer writes it.
        {QStringLiteral("[{\"t\":\"a\\ud800b\",\"n\":1,\"note\":\"\\udc00\"}]"),
         QList<Highlight>{{QStringLiteral("a\uFFFDb"), 1, QStringLiteral("\uFFFD")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHighlightsJSON(c.json), c.highlights) << qPrintable(c.json);
}

// Only what JSON demands is escaped: the quote, the backslash and characters below 0x20, with the
// short form where there is one and lower-case hex otherwise. Other characters stay as they are,
// 0x7f included. A lone surrogate has no UTF-8 form and becomes U+FFFD, so the text in memory and
// the one read back from bytes agree.
TEST(HeaderValues, QuoteAsJSONStringsWithPlainSlashes)
{
    struct Case { QString text; QString quoted; };
    const std::vector<Case> cases = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("a/b \"c\" \\d"), QStringLiteral("\"a/b \\\"c\\\" \\\\d\"")},
        {QStringLiteral("\b\f\n\r\t"), QStringLiteral("\"\\b\\f\\n\\r\\t\"")},
        {QString(QChar(0x01)) + QChar(0x1f), QStringLiteral("\"\\u0001\\u001f\"")},
        {QStringLiteral("Über 日本 😀 \u007f"), QStringLiteral("\"Über 日本 😀 \u007f\"")},
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00), QStringLiteral("\"x\uFFFDy\uFFFD\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerQuote(c.text), c.quoted) << qPrintable(c.quoted);
}

TEST(HeaderValues, UnquoteOnlyWholeJSONStrings)
{
    struct Case { QString raw; QString text; };
    const std::vector<Case> cases = {
        {QStringLiteral(" \"a\\/b\\u00E9\\u00e9\\ud83d\\ude00\" "), QStringLiteral("a/béé😀")},
        {QStringLiteral("\t plain text \u00A0"), QStringLiteral("plain text")},
        {QStringLiteral("\"open"), QStringLiteral("\"open")},
        {QStringLiteral("\"a\" trailing"), QStringLiteral("\"a\" trailing")},
        {QStringLiteral("\"bad \\x escape\""), QStringLiteral("\"bad \\x escape\"")},
        {QStringLiteral("\"lone \\ud800\""), QStringLiteral("\"lone \\ud800\"")},
        {QStringLiteral("'single'"), QStringLiteral("'single'")},
        {QStringLiteral("\"\""), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerUnquote(c.raw), c.text) << qPrintable(c.raw);
}

// Forms without a zone are local time, so the expected values hold only under a known zone. 09:15
// in New York in January is 14:15 UTC, and a bare day is its local midnight, 05:00 UTC.
TEST(HeaderValues, ParsesTheDateForms)
{
    // qgetenv gives a null array when the variable is not set and an empty one when it is set to
    // nothing; the end of the test relies on that to put back the right state.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York"); // UTC-5 in winter
    // The C library reads TZ again when tzset is called, so each change of the variable here is
    // followed by a call.
    tzset();
    struct Case { const char* text; const char* utc; };
    // Offsets are taken off to reach UTC: 09:15 at +02:00 is 07:15, and at -05:30 it is 14:45.
    // Fractions are cut to milliseconds, .123456 to .123, and are accepted only together with a
    // zone. Seconds are required, and a time after a blank instead of "T" may not carry a zone.
    const std::vector<Case> cases = {
        {"2025-03-07T09:15:00Z", "2025-03-07T09:15:00.000Z"},
        {" 2025-03-07T09:15:00+02:00 ", "2025-03-07T07:15:00.000Z"},
        {"2025-03-07T09:15:00-05:30", "2025-03-07T14:45:00.000Z"},
        {"2025-03-07T09:15:00.5Z", "2025-03-07T09:15:00.500Z"},
        {"2025-03-07T09:15:00.123456+00:00", "2025-03-07T09:15:00.123Z"},
        {"2025-01-07T09:15:00", "2025-01-07T14:15:00.000Z"},   // no zone: local time
        {"2025-01-07 09:15:00", "2025-01-07T14:15:00.000Z"},
        {"2025-01-07", "2025-01-07T05:00:00.000Z"},            // local midnight
        {"", nullptr},
        {"   ", nullptr},
        {"2025-13-01", nullptr},
        {"2025-02-30T00:00:00Z", nullptr},
        {"2025-03-07T09:15Z", nullptr},
        {"2025-03-07 09:15:00Z", nullptr},
        {"2025-03-07T09:15:00.Z", nullptr},
        {"2025-03-07T09:15:00.5", nullptr},
        {"7 March 2025", nullptr},
        // The first and last moments a UTC date of four digits can write.
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
        // An offset moves these days past them: no date, not one written unreadably.
        {"9999-12-31T23:30:00-01:00", nullptr},
        {"0001-01-01T00:00:00+01:00", nullptr},
        {"9999-12-31T20:00:00", nullptr}, // local time, five hours behind UTC
        {"2025-03-07x", nullptr},
    };
    for (const Case& c : cases) {
        const auto date = parseHeaderDate(QString::fromUtf8(c.text));
        if (!c.utc) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        // Compared in UTC with milliseconds, so the check is about the instant and not about the
        // zone the parser left in the date.
        EXPECT_EQ(date->toUTC().toString(Qt::ISODateWithMs), QString::fromUtf8(c.utc)) << c.text;
    }
    EXPECT_FALSE(parseHeaderDate(std::nullopt));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// The leading words go in any letter case, with or without a colon, but only as whole words, so
// "Byron Smith" stays. Separators are trimmed at the ends and kept inside, as in "Ann – Staff". A
// lead with nothing after it is taken for the name itself: "by" stays "by" and "by by" becomes
// "by". "By: Words by — by X -" loses one layer after another until "X" is left.
TEST(HeaderValues, CleansBylines)
{
    struct Case { QString text; std::optional<QString> byline; };
    const std::vector<Case> cases = {
        {QStringLiteral("By  the  Desk ,"), QStringLiteral("the Desk")},
        {QStringLiteral("Words by: Desk"), QStringLiteral("Desk")},
        {QStringLiteral("WRITTEN  BY\nAda & Bob"), QStringLiteral("Ada & Bob")},
        {QStringLiteral("by"), QStringLiteral("by")},
        {QStringLiteral("Byron Smith"), QStringLiteral("Byron Smith")},
        {QStringLiteral("— Ada · | "), QStringLiteral("Ada")},
        {QStringLiteral(" , ; "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("Reporting by Ann – Staff"), QStringLiteral("Ann – Staff")},
        // Leads that the first lead or the trimming uncovers go too.
        {QStringLiteral("by by by X"), QStringLiteral("X")},
        {QStringLiteral("- by X"), QStringLiteral("X")},
        {QStringLiteral("By: Words by — by X -"), QStringLiteral("X")},
        {QStringLiteral("by by"), QStringLiteral("by")},
        {QStringLiteral("by -"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanByline(c.text), c.byline) << qPrintable(c.text);
}

// A JSON array is tried first, and a number in it becomes its text, 3 giving "3". Otherwise the
// text is split at commas. In "[[a]], ,'b' ," the two brackets at the start go, but "]]" is not at
// the end of the text and stays with the a; the empty parts are dropped and 'b' loses its quotes.
TEST(HeaderValues, ParseTagsFallsBackToACommaList)
{
    struct Case { std::optional<QString> text; QStringList tags; };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {QStringLiteral("  "), {}},
        {QStringLiteral("[\"x\", 3]"), {QStringLiteral("x"), QStringLiteral("3")}},
        {QStringLiteral("[[a]], ,'b' ,"), {QStringLiteral("a]]"), QStringLiteral("b")}}, // brackets go only at the ends
        {QStringLiteral("#One, one, TWO"), {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTags(c.text), c.tags) << qPrintable(c.text.value_or(QStringLiteral("(none)")));
}

TEST(HeaderValues, EveryReadOfASavedFileGivesWhatTheFirstReadGave)
{
    // Every read cleans tags and the byline and parses dates again, so what
    // the writer keeps of a read must come back from the next read as it is,
    // however the hand-written values were made up.
    const QStringList pieces = {
        QStringLiteral("#"), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("\t"), QStringLiteral("\n"),
        QStringLiteral("\u00A0"), QStringLiteral("by"), QStringLiteral("By"), QStringLiteral("words"),
        QStringLiteral(":"), QStringLiteral("-"), QStringLiteral("\u2014"), QStringLiteral("\u00B7"),
        QStringLiteral("&"), QStringLiteral("|"), QStringLiteral("x"), QStringLiteral("\u00C9"),
        QStringLiteral("e\u0301"), QStringLiteral("a").repeated(37), QStringLiteral("\\ud800"),
    };
    // The first two days lie at the edges of the range a header date can hold, so with some times
    // and offsets the instant falls outside it. The date is then none on the first read and has to
    // stay none on the second.
    const QStringList days = {QStringLiteral("9999-12-31"), QStringLiteral("0001-01-01"), QStringLiteral("2025-06-30")};
    // The trace adds the seed to a failure message; with it the same sequence of random numbers
    // can be run again.
    for (const unsigned seed : testing::testSeeds({1u, 2u, 3u})) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives an index from 0 to count - 1. `count` must not be zero, because it is the divisor.
        auto pick = [&](qsizetype count) { return qsizetype(random() % quint32(count)); };
        // Joins 0 to 11 random pieces, so an empty text is among the results.
        auto made = [&] {
            QString text;
            for (qsizetype n = pick(12); n > 0; --n)
                text += pieces[pick(pieces.size())];
            return text;
        };
        for (int trial = 0; trial < 300; ++trial) {
            QStringList tags;
            for (qsizetype n = pick(4); n > 0; --n)
                tags << made();
            const QString byline = made();
            const QString date = days[pick(days.size())]
                + QString::asprintf("T%02d:%02d:00", int(pick(24)), int(pick(60)))
                + QStringList{QStringLiteral("Z"), QStringLiteral("+01:00"), QStringLiteral("-01:00"), QString()}[pick(4)];
            // The byline may hold line breaks, which headerQuote turns into escapes; written raw
            // they would split the header line. The tags below are not quoted this way and go
            // through simplified() for the same reason.
            QStringList header = {kURL, QStringLiteral("byline: ") + headerQuote(byline),
                                  QStringLiteral("published: ") + date};
            // As list items below the key, or as a list on its line, JSON or not.
            if (trial % 2 == 0) {
                header << QStringLiteral("tags:");
                for (const QString& tag : tags)
                    header << QStringLiteral("  - ") + tag.simplified();
            } else {
                header << QStringLiteral("tags: [\"") + tags.join(QStringLiteral("\",\"")).simplified()
                        + QStringLiteral("\"]");
            }
            // Without this line both reads would take the current time, and since no FakeClock is
            // set up here, the two dates could differ and headerDiffers would report a change.
            header << QStringLiteral("saved: 2025-01-01T00:00:00Z");
            const auto first = read(header);
            ASSERT_TRUE(first);
            const auto second = readArticleFile(writeArticleFile(*first), QStringLiteral("a"));
            ASSERT_TRUE(second);
            EXPECT_EQ(second->tags, first->tags) << qPrintable(tags.join(u'|'));
            EXPECT_EQ(second->byline, first->byline) << qPrintable(byline);
            EXPECT_EQ(second->publishedAt, first->publishedAt) << qPrintable(date);
            // Covers the fields not compared one by one above, the kept extra lines among them.
            EXPECT_FALSE(Article::headerDiffers(*first, *second)) << qPrintable(writeArticleFile(*first));
            // Checks the two cleaning functions directly as well: cleaning a cleaned value must
            // change nothing. Values that clean to none are skipped, as there is nothing to clean
            // again.
            for (const QString& tag : tags) {
                if (const auto once = normalizeTag(tag)) {
                    EXPECT_EQ(normalizeTag(*once), once) << qPrintable(tag);
                }
            }
            if (const auto once = cleanByline(byline)) {
                EXPECT_EQ(cleanByline(*once), once) << qPrintable(byline);
            }
        }
    }
}

// The id is read as a day, a dash, words joined by dashes and perhaps a number at the end. The day
// gives the saved date, the number is dropped, dashes become blanks and the first letter is
// raised. Without a valid day the whole id is the title and the clock gives the date.
TEST(PlaceholderArticle, TakesTitleAndDayFromTheId)
{
    FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC));
    struct Case { const char* id; const char* title; QDateTime saved; };
    // Noon UTC falls on the same calendar day in the zones from UTC-12 up to just below UTC+12, so
    // the day in the id is also the day shown there.
    const QDateTime noon(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);
    // After the day, "2" has no dash before it and stays as the title, while in "-2" the number is
    // dropped with its dash, nothing is left, and "An article" steps in. Month 13 is no date, so
    // that id is used whole. "é" becomes "É", so raising the first letter is not limited to ASCII.
    const std::vector<Case> cases = {
        {"2025-03-07-on-tides-2", "On tides", noon},
        {"2025-03-07-on-tides", "On tides", noon},
        {"notes", "Notes", clock.now()},
        {"2025-03-07-", "2025 03 07 ", clock.now()},        // 11 characters: no day
        {"2025-03-07x-tides", "2025 03 07x tides", clock.now()},
        {"2025-13-07-tides", "2025 13 07 tides", clock.now()},
        {"2025-03-07-2", "2", noon},
        {"2025-03-07--2", "An article", noon},
        {"éclair-3", "Éclair", clock.now()},
        {"", "An article", clock.now()},
    };
    for (const Case& c : cases) {
        const Article article = placeholderArticle(QString::fromUtf8(c.id));
        EXPECT_EQ(article.title, QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(article.savedAt, c.saved) << c.id;
        EXPECT_EQ(article.url, QUrl(QStringLiteral("icloud:") + QString::fromUtf8(c.id))) << c.id;
        EXPECT_TRUE(article.arriving);
        EXPECT_EQ(article.wordCount, 0);
        EXPECT_TRUE(article.body.isEmpty() && article.excerpt.isEmpty() && article.tags.isEmpty());
    }
}

TEST(ArticleFileRoundTrip, KeepsTheAddressAsWrittenWhileItNamesTheSameAddress)
{
    // QUrl lower-cases hosts; the publication's name shows the file's own.
    const auto read = readArticleFile(articleFileText({QStringLiteral("url: \"https://WWW.Example.org/A\"")},
                                                      QStringLiteral("Body.")),
                                      QStringLiteral("a"));
    ASSERT_TRUE(read);
    // `url` holds the parsed address with a lower-case host; `urlText` keeps the letters of the
    // file beside it.
    EXPECT_EQ(read->urlText, u"https://WWW.Example.org/A");
    EXPECT_TRUE(writeArticleFile(*read).contains(u"url: \"https://WWW.Example.org/A\""));

    Article moved = *read;
    // Only `url` is replaced and `urlText` still holds the old address. The writer has to notice
    // that the two no longer name the same address and write the new one.
    moved.url = QUrl(QStringLiteral("https://example.net/b"));
    const QString written = writeArticleFile(moved);
    EXPECT_TRUE(written.contains(u"url: \"https://example.net/b\"")) << qPrintable(written);

    // A file made here and read back is no change; a host's letter case
    // changed in the file is.
    Article madeHere = *read;
    madeHere.urlText.clear();
    EXPECT_FALSE(Article::headerDiffers(madeHere, *read));
    Article recased = *read;
    recased.urlText = QStringLiteral("https://www.example.org/A");
    EXPECT_TRUE(Article::headerDiffers(*read, recased));
}

// Despite the name the body is compared too. The comparison is exact, so a millisecond or 1e-9 of
// progress counts as a change even though the file format would not keep either.
TEST(HeaderDiffers, ComparesEveryFieldButTheId)
{
    const Article base = fullArticle();
    Article other = base;
    other.id = QStringLiteral("another");
    EXPECT_FALSE(Article::headerDiffers(base, other));

    // Each change is made alone on a fresh copy of `base`, so no difference can hide behind
    // another one.
    const std::vector<std::pair<const char*, std::function<void(Article&)>>> changes = {
        {"site", [](Article& a) { a.site.reset(); }},
        {"saved a millisecond later", [](Article& a) { a.savedAt = a.savedAt.addMSecs(1); }},
        {"progress", [](Article& a) { a.progress += 1e-9; }},
        {"note of a highlight", [](Article& a) { a.highlights[1].note = QString(); }},
        {"tag order", [](Article& a) { std::swap(a.tags[0], a.tags[1]); }},
        {"extra", [](Article& a) { a.extra.removeLast(); }},
        {"arriving", [](Article& a) { a.arriving = true; }},
        {"arrival", [](Article& a) { a.arrival.reset(); }},
        {"body", [](Article& a) { a.body += u' '; }},
    };
    for (const auto& [name, change] : changes) {
        Article changed = base;
        change(changed);
        EXPECT_TRUE(Article::headerDiffers(base, changed)) << name;
    }
    // An absent text differs from a present empty one.
    Article absent = base;
    absent.place.reset();
    Article empty = base;
    empty.place = QString();
    EXPECT_TRUE(Article::headerDiffers(absent, empty));

    // The same instant in another zone is the same date.
    Article shifted = base;
    // toOffsetFromUtc changes only how the date is expressed, not the instant, and QDateTime
    // compares instants.
    shifted.savedAt = base.savedAt.toOffsetFromUtc(3600);
    EXPECT_FALSE(Article::headerDiffers(base, shifted));
}

// The reader can also be given the text to take over. Both ways must give equal articles for a
// body with line breaks around it, an empty one, a long one and a header with unreadable
// highlights.
TEST(ArticleFileReader, ReadsTheSameWhenItTakesOverTheText)
{
    // A file without a saved date is saved "now": both reads must see one now.
    FakeClock clock(QDateTime::fromString(QStringLiteral("2025-03-07T09:15:00Z"), Qt::ISODate));
    std::vector<QString> texts;
    for (const QString& body : {QStringLiteral("\n\nPlain body.\n\n"), QString(), QStringLiteral("日本語の本文。").repeated(3000)}) {
        Article article = fullArticle();
        article.body = body;
        texts.push_back(writeArticleFile(article));
    }
    texts.push_back(articleFileText({kURL, QStringLiteral("highlights: [oops"), QStringLiteral("words: 0")},
                                    QStringLiteral("\r\n one two \u2029")));
    for (const QString& text : texts) {
        const auto copied = readArticleFile(text, QStringLiteral("a"));
        // Assigning a QString only shares its data. The detach gives `owned` a buffer that nobody
        // else holds, which is the state in which a reader may reuse it; still shared with
        // `texts`, it would have to be left alone.
        QString owned = text;
        owned.detach();
        const auto taken = readArticleFile(std::move(owned), QStringLiteral("a"));
        ASSERT_TRUE(copied && taken);
        EXPECT_FALSE(Article::headerDiffers(*copied, *taken)) << qPrintable(text.left(200));
    }
}

TEST(ArticleFileReader, ReadsABookSizedBody)
{
    Article article = fullArticle();
    // Zero forces the count over the whole body, so the large text passes through the counter as
    // well as the reader.
    article.wordCount = 0;
    article.body = QStringLiteral("Paragraph with some words — und Umlaute.\n\n").repeated(120000); // about 5 MB
    const auto back = readArticleFile(writeArticleFile(article), article.id);
    ASSERT_TRUE(back);
    // trimmed() also takes off spaces, which the reader keeps, but this body ends in line feeds
    // only, so both come to the same.
    EXPECT_EQ(back->body, article.body.trimmed());
    // A paragraph has seven runs between blanks, the dash standing alone being one of them.
    EXPECT_EQ(back->wordCount, 7 * 120000);
}

// The bridges write the UTF-8 bytes directly; they must be the text writer's
// bytes, whatever the body holds at its ends.
TEST(ArticleFileWriter, WritesTheSameBytesAsUtf8)
{
    // The two halves of the surrogate pair for U+1F600. Alone, each has no UTF-8 form and becomes
    // U+FFFD, and this must come out the same at the start or end of a body whether it is encoded
    // together with the header or apart from it.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const std::vector<QString> bodies = {
        QString(), QStringLiteral("Plain body."), QStringLiteral("\n\n Caf\u00e9 \U0001F600 \u65e5\u672c\n"),
        QString(high), QString(low) + QStringLiteral("after"), QStringLiteral("before") + high,
        QStringLiteral("---\n---"), QString(QChar(0)) + QStringLiteral("nul"),
    };
    // Puts a lone half into the header as well, so that the conversion is checked there and not
    // only in the body.
    Article oddTitle = fullArticle();
    oddTitle.title = QStringLiteral("Lone ") + high;
    for (const Article& base : {fullArticle(), oddTitle}) {
        for (const QString& body : bodies) {
            Article article = base;
            article.body = body;
            // The reference for all three calls below is the text writer's result, encoded in one
            // go.
            const QByteArray expected = writeArticleFile(article).toUtf8();
            EXPECT_EQ(writeArticleFileUtf8(article), expected) << qPrintable(body);
            // The body held apart as bytes, between other bytes of its buffer
            // (the frame it was read from); a short buffer must grow to take
            // the header.
            Article header = article;
            // A body that must not show up in the output: the overload with bytes takes the body
            // from the given range and not from the article.
            header.body = QStringLiteral("not this");
            const QByteArray bytes = body.toUtf8();
            // 13 is the length of {"markdown":" in front of the body; the offset and the size
            // leave out both that and the closing "}.
            EXPECT_EQ(writeArticleFileUtf8(header, "{\"markdown\":\"" + bytes + "\"}", 13, bytes.size()), expected)
                << qPrintable(body);
            // Here the body fills its buffer from the first byte to the last, so there is nothing
            // around it that the header could be written over.
            EXPECT_EQ(writeArticleFileUtf8(header, bytes, 0, bytes.size()), expected) << qPrintable(body);
        }
    }
}

} // namespace
} // namespace quillmar
