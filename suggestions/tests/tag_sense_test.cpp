#include "suggestions/tag_sense.h"

#include "platform/defaults.h"
#include "platform/text.h"
#include "store/library.h"
#include "store/tests/support/library_fixtures.h"
#include "platform/testing/ci.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LibraryFolder;
using testing::onMayDay;
using testing::plainArticle;

// Vectors by article title (the embedded text starts with the title and
// ". "); titles it does not know are declined.
class TitleEmbedding final : public SentenceEmbedding {
public:
    std::optional<TextVector> vector(const QString& text) const override
    {
        ++asked;
        const auto found = vectors.constFind(text.section(QStringLiteral(". "), 0, 0));
        if (found == vectors.cend())
            return std::nullopt;
        return *found;
    }
    QHash<QString, TextVector> vectors;
    mutable int asked = 0;
};

Article made(const QString& id, const QStringList& tags, const QString& body = QString())
{
    Article article = plainArticle(id, onMayDay(1), id);
    article.tags = tags;
    article.body = body;
    article.wordCount = 100;
    return article;
}

// "shown" lies near "a1" and "a2" (rivers) and far from the cities.
struct Shelf {
    std::shared_ptr<TitleEmbedding> sense = std::make_shared<TitleEmbedding>();
    Article shown = made(QStringLiteral("shown"), {});
    QList<Article> others = {
        made(QStringLiteral("a1"), {QStringLiteral("rivers"), QStringLiteral("lakes")}),
        made(QStringLiteral("a2"), {QStringLiteral("rivers")}),
        made(QStringLiteral("b1"), {QStringLiteral("cities")}),
        made(QStringLiteral("b2"), {QStringLiteral("cities")}),
        made(QStringLiteral("b3"), {QStringLiteral("cities"), QStringLiteral("lakes")}),
    };
    Shelf()
    {
        sense->vectors = {
            {"shown", {1, 0, 0}},   {"a1", {1, 0.1, 0}}, {"a2", {1, 0, 0.1}},
            {"b1", {0, 1, 0}},      {"b2", {0, 0, 1}},   {"c1", {0.9, 0.1, 0.1}},
            {"c2", {0.9, 0.1, 0.1}}, {"c3", {0.9, 0.1, 0.1}},
        };
        // b3 has no vector, so "lakes" has a single carrier with one.
    }
    QList<Article> all() const { return QList<Article>{shown} + others; }
};

class TagSenseTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

TEST_F(TagSenseTest, SuggestsOnlyWhatTheRulesAllow)
{
    struct Case {
        const char* name;
        std::function<void(Shelf&, QStringList& declined)> change;
        QStringList expected;
        qsizetype memoised;
    };
    const std::vector<Case> cases = {
        {"five others", [](Shelf&, QStringList&) {}, {"rivers"}, 1},
        {"two tags of its own", [](Shelf& s, QStringList&) { s.shown.tags = {"x", "y"}; }, {"rivers"}, 1},
        {"three tags of its own", [](Shelf& s, QStringList&) { s.shown.tags = {"x", "y", "z"}; }, {}, 0},
        {"still arriving", [](Shelf& s, QStringList&) { s.shown.arriving = true; }, {}, 0},
        {"four others", [](Shelf& s, QStringList&) { s.others.removeLast(); }, {}, 1},
        {"no other has a vector", [](Shelf& s, QStringList&) { s.sense->vectors = {{"shown", {1, 0, 0}}}; }, {}, 0},
        {"own tag", [](Shelf& s, QStringList&) { s.shown.tags = {"rivers"}; }, {}, 1},
        {"declined", [](Shelf&, QStringList& d) { d = {"rivers"}; }, {}, 1},
        {"setting off",
         [](Shelf&, QStringList&) { Defaults::shared().setValue(QStringLiteral("suggestTags"), false); }, {}, 0},
    };
    for (const Case& c : cases) {
        Defaults::shared().resetForTesting();
        Shelf shelf;
        QStringList declined;
        c.change(shelf, declined);
        TagSense sense(shelf.sense);
        EXPECT_EQ(sense.suggest(shelf.shown, shelf.all(), declined), c.expected) << c.name;
        EXPECT_EQ(sense.memoCount(), c.memoised) << c.name;
    }
}

TEST_F(TagSenseTest, ThresholdsOfTheFirstAndSecondTag)
{
    using detail::ScoredTag;
    struct Case {
        QList<ScoredTag> scored;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{{"a", 0.549}}, {}},
        {{{"a", 0.55}}, {"a"}},
        {{{"a", 0.60}, {"b", 0.64}}, {"a"}},
        {{{"a", 0.60}, {"b", 0.65}}, {"a", "b"}},
        {{{"a", 0.54}, {"b", 0.70}}, {}}, // the second counts only after the first
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::pickTags(c.scored), c.expected);

    QList<ScoredTag> scored = {{"low", 0.2}, {"tie1", 0.7}, {"tie2", 0.7}, {"top", 0.9}};
    detail::sortScored(scored);
    QStringList order;
    for (const ScoredTag& s : scored)
        order.append(s.tag);
    EXPECT_EQ(order, (QStringList{"top", "tie1", "tie2", "low"}));
}

TEST_F(TagSenseTest, FrequentTagWordsAddTheBonus)
{
    // Without the bonus the two carriers score about 0.48, below the first
    // threshold; "river" four times in the text lifts it to about 0.63.
    Shelf shelf;
    shelf.sense->vectors["a1"] = {1, 0.8, 0};
    shelf.sense->vectors["a2"] = {1, 0, 0.8};
    TagSense plain(shelf.sense);
    EXPECT_TRUE(plain.suggest(shelf.shown, shelf.all(), {}).isEmpty());
    shelf.shown.body = QStringLiteral("A river. Rivers, RIVER and the riverbank.");
    TagSense wordy(shelf.sense);
    EXPECT_EQ(wordy.suggest(shelf.shown, shelf.all(), {}), QStringList{"rivers"});
}

TEST_F(TagSenseTest, TagWordsInText)
{
    struct Case {
        const char* tag;
        const char* text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"long read", "long long long read read", false},
        {"long read", "Long LONG long Read read reading", true},
        {"books", "book bookshop Book", true},
        {"books", "books bookshop", false},
        {"bus", "bus buses bus", true},
        {"bus", "bu bu bu", false},
        {"", "anything", true},
        {"aaa", "aaaaaaaa", false}, // two non-overlapping occurrences only
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagWordsInText(QString::fromUtf8(c.tag), QString::fromUtf8(c.text)), c.expected) << c.tag << " in " << c.text;
}

TEST_F(TagSenseTest, WithoutAnEmbeddingTheEmptyAnswerIsRemembered)
{
    Shelf shelf;
    TagSense sense(nullptr);
    EXPECT_TRUE(sense.suggest(shelf.shown, shelf.all(), {}).isEmpty());
    EXPECT_EQ(sense.memoCount(), 1);
    EXPECT_FALSE(sense.articleVector(shelf.shown));
}

TEST_F(TagSenseTest, VectorsAreCachedWhileTheWordCountStays)
{
    Shelf shelf;
    TagSense sense(shelf.sense);
    ASSERT_TRUE(sense.articleVector(shelf.shown));
    sense.articleVector(shelf.shown);
    EXPECT_EQ(shelf.sense->asked, 1);
    shelf.shown.wordCount += 1;
    sense.articleVector(shelf.shown);
    EXPECT_EQ(shelf.sense->asked, 2);
    // A cached vector serves even when the embedding is gone.
    sense.setSense(nullptr);
    EXPECT_TRUE(sense.articleVector(shelf.shown));
}

TEST_F(TagSenseTest, TheMemoHoldsUntilATagChangesAnywhere)
{
    Shelf shelf;
    LibraryFolder folder;
    for (const Article& article : shelf.all())
        folder.put(article);
    auto library = folder.open();
    TagSense sense(shelf.sense);
    library->hooks().tagsChanged = [&](const QString& id) { sense.tagsChanged(id); };

    const QStringList first = sense.suggest(shelf.shown, library->articles(), {});
    ASSERT_EQ(first, QStringList{"rivers"});
    // Three more close articles about cities would make "cities" the answer,
    // but the answer already made stands.
    QList<Article> more = library->articles();
    for (const char* id : {"c1", "c2", "c3"})
        more.append(made(QString::fromLatin1(id), {QStringLiteral("cities")}));
    EXPECT_EQ(sense.suggest(shelf.shown, more, {}), first);
    EXPECT_EQ(sense.memoCount(), 1);

    library->setTags(QStringLiteral("a1"), {QStringLiteral("rivers"), QStringLiteral("lakes")}); // the same
    EXPECT_EQ(sense.memoCount(), 1);
    EXPECT_TRUE(sense.hasCachedVector(QStringLiteral("a1")));
    library->setTags(QStringLiteral("a1"), {QStringLiteral("lakes"), QStringLiteral("rivers")}); // reordered
    EXPECT_EQ(sense.memoCount(), 0);
    EXPECT_FALSE(sense.hasCachedVector(QStringLiteral("a1")));
    EXPECT_TRUE(sense.hasCachedVector(QStringLiteral("a2")));
    EXPECT_NE(sense.suggest(shelf.shown, more, {}), first);
}

TEST_F(TagSenseTest, TheReportHasALinePerArticle)
{
    Shelf shelf;
    LibraryFolder folder;
    QList<Article> all = shelf.all();
    for (int i = 0; i < all.size(); ++i) {
        all[i].savedAt = onMayDay(10 - i); // the list keeps this order
        folder.put(all[i]);
    }
    auto library = folder.open();
    TagSense::shared().setSense(shelf.sense);
    TagSense::shared().forgetAll();

    // No setting: no file.
    writeTagReport(*library);
    EXPECT_FALSE(QFile::exists(QDir::home().filePath(QStringLiteral("report.txt"))));

    Defaults::shared().setValue(QStringLiteral("tagReport"), QStringLiteral("~/report.txt"));
    writeTagReport(*library);
    QFile file(QDir::home().filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral(" | rivers | shown"));
    EXPECT_EQ(lines[1], QStringLiteral("rivers,lakes |  | a1")); // four others only
    EXPECT_EQ(lines[4], QStringLiteral("cities |  | b2"));
    EXPECT_TRUE(TagSense::shared().memoCount() > 0);

    LibraryFolder emptyFolder;
    const QString emptyReport = QDir::home().filePath(QStringLiteral("empty.txt"));
    Defaults::shared().setValue(QStringLiteral("tagReport"), emptyReport);
    writeTagReport(*emptyFolder.open());
    QFile empty(emptyReport);
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_TRUE(empty.readAll().isEmpty());
    TagSense::shared().setSense(nullptr);
    TagSense::shared().forgetAll();
}

// The cleaning as the four expressions do it, for comparison.
QString cleanedByExpressions(QString body)
{
    body.replace(QRegularExpression(QStringLiteral(R"(!\[[^\]]*\]\([^)]*\))")), QString());
    body.replace(QRegularExpression(QStringLiteral(R"(\]\([^)]*\))")), QStringLiteral("]"));
    body.replace(QRegularExpression(QStringLiteral("<[^>]+>")), QString());
    body.replace(QRegularExpression(QStringLiteral(R"([#*_>\[\]])")), QString());
    return body;
}

TEST_F(TagSenseTest, EmbeddingTextCleansTheBodyAsTheExpressionsDo)
{
    const std::vector<QString> bodies = {
        QStringLiteral("# Head\n\nA ![pic](p.png) [link](http://x/) <b>bold</b> **strong** _em_ > quote"),
        QStringLiteral("![unclosed [x](y) ]( <> <a <b>"),
        QStringLiteral("]![a](b)(c) tail"), // a picture gone joins a link target
        QStringLiteral("![a]\n(b)"),
    };
    for (const QString& body : bodies)
        EXPECT_EQ(detail::cleanedBody(body), cleanedByExpressions(body)) << qPrintable(body);

    Article article = made(QStringLiteral("x"), {}, QStringLiteral("**Body** [t](u)"));
    article.title = QStringLiteral("Title");
    article.excerpt = QStringLiteral("The *excerpt*");
    EXPECT_EQ(embeddingText(article), QStringLiteral("Title. The *excerpt* Body t"));

    // Soup of the marks: the head made from as little of the body as needed
    // equals the whole text cut, at every length.
    for (const unsigned seed : quillmar::testing::testSeeds({7u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        const QString alphabet = QStringLiteral("![]()<>#*_ ab\n\u0301");
        for (int round = 0; round < 300; ++round) {
            QString body;
            const int length = random.bounded(4000);
            for (int i = 0; i < length; ++i)
                body += alphabet[random.bounded(int(alphabet.size()))];
            Article soup = made(QStringLiteral("s"), {}, body);
            EXPECT_EQ(detail::cleanedBody(body), cleanedByExpressions(body));
            const int characters = 1 + random.bounded(1500);
            const QString whole = embeddingText(soup);
            EXPECT_EQ(embeddingTextHead(soup, characters), firstCharacters(whole, characters).toString());
        }
    }
}

} // namespace
} // namespace quillmar
