#include "store/article.h"

#include "platform/defaults.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class ReadingSpeed : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

TEST(ArticleIdentity, SameIdMeansSameArticleWhateverElseDiffers)
{
    Article a;
    a.id = QStringLiteral("x");
    a.title = QStringLiteral("One");
    Article b = a;
    b.title = QStringLiteral("Two");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(QSet<Article>({a, b}).size(), 1);
    EXPECT_TRUE(Article::headerDiffers(a, b));
}

TEST(HighlightIdentity, AbsentNoteEqualsOnlyAbsentNote)
{
    const Highlight plain{QStringLiteral("t"), 1, std::nullopt};
    const Highlight emptyNote{QStringLiteral("t"), 1, QString()};
    EXPECT_NE(plain, emptyNote);
    EXPECT_EQ(plain, (Highlight{QStringLiteral("t"), 1, std::nullopt}));
    EXPECT_NE(qHash(plain), qHash(Highlight{QStringLiteral("t"), 2, std::nullopt}));
}

TEST_F(ReadingSpeed, SettingBelowEightyCountsAsUnset)
{
    struct Case { double setting; int words; int minutes; };
    const std::vector<Case> cases = {
        {0, 0, 1},          // nothing to read still takes a minute
        {0, 460, 2},
        {79, 460, 2},       // 79 is too slow to be meant: 230
        {80, 460, 6},       // 5.75 rounds up
        {80, 200, 3},       // 2.5 rounds away from zero
        {230, 10000, 43},
    };
    for (const Case& c : cases) {
        Defaults::shared().setValue(QStringLiteral("wordsPerMinute"), c.setting);
        Article article;
        article.wordCount = c.words;
        EXPECT_EQ(article.readingMinutes(), c.minutes) << c.setting << " wpm, " << c.words << " words";
    }
}

TEST_F(ReadingSpeed, MinutesLeftOnlyWhileReadingAndUnread)
{
    struct Case { double progress; bool read; std::optional<int> left; };
    const std::vector<Case> cases = {
        {0.5, false, 2},           // 500 / 230 = 2.17
        {0.02, false, std::nullopt},
        {0.021, false, 4},
        {0.95, false, std::nullopt},
        {0.949, false, 1},         // 51 words still takes a minute
        {0.5, true, std::nullopt},
        {0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Article article;
        article.wordCount = 1000;
        article.progress = c.progress;
        if (c.read)
            article.readAt = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(article.minutesLeft(), c.left) << "progress " << c.progress << (c.read ? " read" : "");
    }
}

TEST(ArticleURLKey, FoldsTheFormsOfOneAddress)
{
    struct Case { const char* url; const char* key; };
    const std::vector<Case> cases = {
        {"HTTPS://WWW.A.Example/Path//?x=1#top", "https://a.example/path"},
        {"https://a.example/page#part", "https://a.example/page"},
        {"https://a.example/a?b#c", "https://a.example/a"},
        {"https://a.example/www.b/", "https://a.example/www.b"},   // only right after the scheme
        {"https://wwwa.example/", "https://wwwa.example"},
        {"http://a.example:8080/x", "http://a.example:8080/x"},    // scheme and port stay
        {"https://a.example///", "https://a.example"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(articleURLKey(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.key)) << c.url;
}

TEST(TitleSlug, FoldsAndCutsTitles)
{
    struct Case { QString title; QString slug; };
    const QString longTitle = QStringLiteral("word ").repeated(40); // "word-word-..." 200 characters
    const QString splitAtSixty = QStringLiteral("abcd ").repeated(40); // the 60th character is a "-"
    const std::vector<Case> cases = {
        {QStringLiteral("Hello, World!"), QStringLiteral("hello-world")},
        {QStringLiteral("Café Société"), QStringLiteral("cafe-societe")},
        {QStringLiteral("ÅNGSTRÖM über"), QStringLiteral("angstrom-uber")},
        {QString(), QStringLiteral("article")},
        {QStringLiteral("!!!"), QStringLiteral("article")},
        {QStringLiteral("日本語のタイトル"), QStringLiteral("article")},
        {QStringLiteral("  --a--b--  "), QStringLiteral("a-b")},
        {QStringLiteral("Straße 9"), QStringLiteral("stra-e-9")},
        {QStringLiteral("Emoji 😀 in title"), QStringLiteral("emoji-in-title")},
        {longTitle, QStringLiteral("word-").repeated(12).chopped(1)},
        {splitAtSixty, QStringLiteral("abcd-").repeated(12).chopped(1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleSlug(c.title), c.slug) << qPrintable(c.title);
    EXPECT_EQ(titleSlug(longTitle).size(), 59);
    EXPECT_EQ(titleSlug(QStringLiteral("a").repeated(200)).size(), 60);
}

TEST(CountWords, CountsRunsAndCJK)
{
    struct Case { QString text; int words; };
    const std::vector<Case> cases = {
        {QString(), 0},
        {QStringLiteral("  \n\r\n\t \u2028 "), 0},
        {QStringLiteral("Hello world"), 2},
        {QStringLiteral("Hello\u00A0world\u3000again"), 3},      // no-break and ideographic spaces
        {QStringLiteral("one\u2029two\u0085three"), 3},
        {QStringLiteral("日"), 2},                                // 1 + round(1 / 1.5)
        {QStringLiteral("日本語のテキ"), 5},                      // 1 + 4
        {QStringLiteral("한국어 문장"), 2},                       // Hangul is not counted twice
        {QStringLiteral("𠀀𠀁𠀂"), 3},                            // 1 + 2 from the supplementary block
        {QStringLiteral("e\u0301te\u0301"), 1},
        {QStringLiteral("word \u0301 word"), 2},                  // the mark joins the space's character
        {QStringLiteral("word\n\u0301 word"), 3},                 // a line break takes no mark
        {QStringLiteral("\u0915\u094D\u0937 \u093F x"), 2},      // a spacing mark joins the space before it too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countWords(c.text), c.words) << qPrintable(c.text);
        EXPECT_EQ(countWordsUtf8(c.text.toUtf8()), c.words) << "as UTF-8: " << qPrintable(c.text);
    }
    // Bytes that are no UTF-8 count as one character each, never as space,
    // and never swallow the byte after them.
    EXPECT_EQ(countWordsUtf8("a\xFF b"), 2);
    EXPECT_EQ(countWordsUtf8("\xE6\x97 \xE6\x97\xA5"), 3);     // a cut-off character, then 日
    EXPECT_EQ(countWordsUtf8("\xED\xA0\x80 \xC0\xA0x"), 2);    // an encoded surrogate, an overlong space
    EXPECT_EQ(countWordsUtf8("x\xE3\x80"), 1);
}

// The code-point walk must agree with counting grapheme clusters, the rule's
// own terms, on text that mixes spaces, marks, joiners and emoji.
TEST(CountWords, AgreesWithGraphemeClusters)
{
    auto byClusters = [](const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        int words = 0;
        bool inWord = false;
        qsizetype start = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype end = finder.position();
            char32_t first = text[start].unicode();
            if (text[start].isHighSurrogate() && end - start > 1)
                first = QChar::surrogateToUcs4(text[start], text[start + 1]);
            const bool space = QChar::isSpace(first);
            if (!space && !inWord)
                ++words;
            inWord = !space;
            start = end;
        }
        return words;
    };
    const std::vector<QString> texts = {
        QStringLiteral("a \u0301b \u200D c"),
        QStringLiteral("👩‍👩‍👧 family \uFE0F end"),
        QStringLiteral(" \u0308\u0308 x\r\ny \U0001F3FB"),
        QStringLiteral("tab\t\u0301mark"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(countWords(text), byClusters(text)) << qPrintable(text);
        EXPECT_EQ(countWordsUtf8(text.toUtf8()), byClusters(text)) << "as UTF-8: " << qPrintable(text);
    }
}

TEST(NormalizeTag, GivesTheStoredForm)
{
    struct Case { QString text; std::optional<QString> tag; };
    const std::vector<Case> cases = {
        {QStringLiteral("  #Machine   Learning, "), QStringLiteral("machine learning")},
        {QStringLiteral("###"), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        {QStringLiteral(", ,"), std::nullopt},
        {QStringLiteral("##Rust\n\tLang"), QStringLiteral("rust lang")},
        {QStringLiteral("ÉCOLE"), QStringLiteral("école")},
        {QStringLiteral("x").repeated(50), QStringLiteral("x").repeated(40)},
        // A cut that ends on a blank or a comma loses it, as the next read would.
        {QStringLiteral("a").repeated(39) + QStringLiteral(" b"), QStringLiteral("a").repeated(39)},
        {QStringLiteral("a").repeated(38) + QStringLiteral(", b"), QStringLiteral("a").repeated(38)},
        // Marks after blanks or commas at the front go as they would over later reads.
        {QStringLiteral("# #news"), QStringLiteral("news")},
        {QStringLiteral("  # # #x"), QStringLiteral("x")},
        {QStringLiteral(",#,#x"), QStringLiteral("x")},
        {QStringLiteral("e\u0301").repeated(45), QStringLiteral("e\u0301").repeated(40)}, // 40 characters, not code units
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeTag(c.text), c.tag) << qPrintable(c.text);
}

} // namespace
} // namespace quillmar
