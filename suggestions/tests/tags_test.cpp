#include "suggestions/state/tags.h"

#include "platform/defaults.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class DeclinedTagsTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

TEST_F(DeclinedTagsTest, StoredPerArticleWithoutRepeats)
{
    EXPECT_TRUE(loadDeclinedTags(QStringLiteral("a")).isEmpty());
    declineTag(QStringLiteral("a"), QStringLiteral("news"));
    declineTag(QStringLiteral("a"), QStringLiteral("news"));
    declineTag(QStringLiteral("a"), QStringLiteral("essays"));
    declineTag(QStringLiteral("b"), QStringLiteral("news"));
    QStringList a = loadDeclinedTags(QStringLiteral("a"));
    a.sort();
    EXPECT_EQ(a, (QStringList{"essays", "news"}));
    EXPECT_EQ(loadDeclinedTags(QStringLiteral("b")), QStringList{"news"});
}

TEST_F(DeclinedTagsTest, ValuesOfTheWrongKindReadAsNothingAndAreReplaced)
{
    Defaults::shared().setValue(QStringLiteral("declinedTags"), QStringLiteral("not a dictionary"));
    EXPECT_TRUE(loadDeclinedTags(QStringLiteral("a")).isEmpty());
    declineTag(QStringLiteral("a"), QStringLiteral("news"));
    EXPECT_EQ(loadDeclinedTags(QStringLiteral("a")), QStringList{"news"});

    QVariantMap map;
    map.insert(QStringLiteral("b"), QVariantList{QStringLiteral("ok"), 3});
    Defaults::shared().setValue(QStringLiteral("declinedTags"), map);
    EXPECT_TRUE(loadDeclinedTags(QStringLiteral("b")).isEmpty());
    declineTag(QStringLiteral("b"), QStringLiteral("news"));
    EXPECT_EQ(loadDeclinedTags(QStringLiteral("b")), QStringList{"news"});
}

TEST(TagCounts, OnePairPerTag)
{
    Article a;
    a.tags = {QStringLiteral("x"), QStringLiteral("y")};
    Article b;
    b.tags = {QStringLiteral("x")};
    QList<QPair<QString, int>> counts = tagCounts({a, b, Article()});
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (QList<QPair<QString, int>>{{"x", 2}, {"y", 1}}));
}

} // namespace
} // namespace quillmar
