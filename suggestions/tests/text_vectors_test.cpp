#include "suggestions/text_vectors.h"


#include <gtest/gtest.h>


namespace quillmar {
namespace {

// Answers a fixed vector for texts starting with "embed", declines the rest.
class PickyEmbedding final : public SentenceEmbedding {
public:
    std::optional<TextVector> vector(const QString& text) const override
    {
        if (!text.startsWith(QStringLiteral("embed")))
            return std::nullopt;
        lastText = text;
        return TextVector{1, 2, 3};
    }
    mutable QString lastText;
};

TEST(TextVectors, LetterWordsSplitAtEverythingButLetters)
{
    EXPECT_EQ(letterWords(QStringLiteral("covid19-cases rose")), (QStringList{"covid", "cases", "rose"}));
    EXPECT_EQ(letterWords(QStringLiteral("Café  naïve, 東京!")), (QStringList{"Café", "naïve", "東京"}));
    // A letter with a combining accent stays one character of the word.
    EXPECT_EQ(letterWords(QStringLiteral("e\u0301te 42")), QStringList{QStringLiteral("e\u0301te")});
    EXPECT_TRUE(letterWords(QStringLiteral("12 -- 34")).isEmpty());
}

TEST(TextVectors, JudgeTakesAPrefixOfEnoughCharacters)
{
    const Judge fallbackOnly(nullptr);
    struct Case {
        QString text;
        bool vector;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("rivers flows"), false},          // 12 characters
        {QStringLiteral("rivers flowsx"), true},          // 13
        {QStringLiteral("it is on to of an a the and"), false}, // stopwords and short words
        {QStringLiteral("1234567890123456"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fallbackOnly.vector(c.text).has_value(), c.vector) << qPrintable(c.text);

    const QString head = QStringLiteral("riverbank ").repeated(60); // 600 characters
    EXPECT_EQ(fallbackOnly.vector(head + QStringLiteral("mountains")),
              fallbackOnly.vector(head + QStringLiteral("deserts")));
    const std::optional<TextVector> v = fallbackOnly.vector(QStringLiteral("Rivers rivers RIVERS delta"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), std::size_t(fallbackSlots));
    EXPECT_EQ((*v)[stableWordHash(QStringLiteral("rivers")) % 256], 3);
    EXPECT_EQ((*v)[stableWordHash(QStringLiteral("delta")) % 256], 1);
}

TEST(TextVectors, JudgeAsksTheEmbeddingWithTheUnchangedPrefixFirst)
{
    auto sense = std::make_shared<PickyEmbedding>();
    const Judge judge(sense);
    EXPECT_EQ(judge.vector(QStringLiteral("embed This Text as it is")), (TextVector{1, 2, 3}));
    EXPECT_EQ(sense->lastText, QStringLiteral("embed This Text as it is"));
    // Declined: the fallback answers.
    EXPECT_EQ(judge.vector(QStringLiteral("declined mountain text"))->size(), std::size_t(256));
    const QString longText = QStringLiteral("embed ") + QStringLiteral("x").repeated(700);
    judge.vector(longText);
    EXPECT_EQ(sense->lastText.size(), 600);
}

TEST(TextVectors, FallbackSlotsAreTheSameInEveryProcess)
{
    // FNV-1a 64 of "a" and of "rivers": fixed values, whatever the process.
    EXPECT_EQ(stableWordHash(QStringLiteral("a")), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(stableWordHash(QStringLiteral("")), 14695981039346656037ULL);
    EXPECT_EQ(stableWordHash(QStringLiteral("é")), stableWordHash(QString::fromUtf8("\xc3\xa9")));
}

TEST(TextVectors, Operations)
{
    const TextVector v256(256, 1.0);
    const TextVector v3 = {1, 2, 3};
    EXPECT_EQ(cosineSimilarity(v256, v3), 0);
    EXPECT_NEAR(cosineSimilarity(v3, v3), 1, 1e-12);
    EXPECT_EQ(cosineSimilarity(TextVector{0, 0, 0}, v3), 0);
    EXPECT_EQ(cosineSimilarity({}, {}), 0);
    EXPECT_NEAR(cosineSimilarity(TextVector{1, 0}, TextVector{0, 1}), 0, 1e-12);

    EXPECT_EQ(subtractVectors(v3, TextVector{1, 1, 1, 1, 1}), (TextVector{0, 1, 2}));
    const TextVector mean = meanVector({{1, 1}, {3, 3}, {5, 5, 5}}, 2);
    ASSERT_EQ(mean.size(), 2u);
    EXPECT_NEAR(mean[0], 4.0 / 3, 1e-12);
    EXPECT_NEAR(mean[1], 4.0 / 3, 1e-12);
    EXPECT_EQ(meanVector({}, 3), (TextVector{0, 0, 0}));
    EXPECT_EQ(centredVector(v3, TextVector{1, 1, 1}), (TextVector{0, 1, 2}));
    EXPECT_EQ(centredVector(v3, TextVector{1, 1}), v3);
}

TEST(TextVectors, NormedSimilarityIsTheSameNumber)
{
    // Every pair of these, real fallback vectors among them, bit for bit.
    std::vector<TextVector> vectors = {{1, 2, 3}, {0, 0, 0}, {}, {1, 0}, {0.1, -0.7, 0.3}, TextVector(256, 0.5)};
    for (const char* text : {"The harbour wakes before the town does, boats moving low on the water",
                             "Tides, boats and the harbour at dawn, and the gulls at the fish market"})
        vectors.push_back(*fallbackVector(QString::fromUtf8(text)));
    vectors.push_back(centredVector(vectors[6], vectors[7]));
    for (const TextVector& a : vectors)
        for (const TextVector& b : vectors)
            EXPECT_EQ(normedSimilarity(normed(a), normed(b)), cosineSimilarity(a, b));
}

TEST(TextVectors, StopwordsAreTheFortyFive)
{
    EXPECT_EQ(vectorStopwords().size(), 45);
    EXPECT_TRUE(vectorStopwords().contains(QStringLiteral("which")));
    EXPECT_FALSE(vectorStopwords().contains(QStringLiteral("rivers")));
}

} // namespace
} // namespace quillmar
