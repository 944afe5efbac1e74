/*
 * Keeps and reads back a typed tag text through the real file at typedTag::path(), and plants
 * damaged files there to see them read as a default TypedTag. The fixture clears that path before
 * and after each test, since the location is shared between them. One test goes through keep() and
 * read(), the other writes bytes with writeRaw() so that read() meets content keep() did not
 * produce.
 */
#include "app/typed_tag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class TypedTagTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        // Both removals are needed because a test can leave a directory at this path:
        // QFile::remove takes away a file, removeRecursively a directory, and each does no harm
        // where the other applies.
        QFile::remove(typedTag::path());
        QDir(typedTag::path()).removeRecursively();
    }
    static void writeRaw(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(typedTag::path()).path()));
        QFile file(typedTag::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

TEST_F(TypedTagTest, WhatIsTypedComesBackAsItWasAndGoesWithItsText)
{
    EXPECT_EQ(typedTag::read(), TypedTag());
    const TypedTag cases[] = {
        {QStringLiteral("2026-01-02-harbour"), QStringLiteral("tide\nwater")},
        {QStringLiteral("a"), QString::fromUtf8("Hafen ä 東京 🌊")},
        {QStringLiteral("a b"), QStringLiteral("\"quoted\" \\ back\tslash")},
        {QStringLiteral("a"), QStringLiteral(" ")},
    };
    for (const TypedTag& typed : cases) {
        SCOPED_TRACE(typed.text.toStdString());
        ASSERT_TRUE(typedTag::keep(typed));
        EXPECT_EQ(typedTag::read(), typed);
    }
    // An empty text counts as a removal even though an article is named, so the file itself has to
    // go.
    ASSERT_TRUE(typedTag::keep({QStringLiteral("a"), QString()}));
    EXPECT_FALSE(QFile::exists(typedTag::path()));
    EXPECT_EQ(typedTag::read(), TypedTag());
    EXPECT_TRUE(typedTag::keep({})) << "nothing to remove is no failure";
}

TEST_F(TypedTagTest, AFileThatIsNotWholeReadsAsNothing)
{
    // The last row is well-formed JSON with a text of 71680 bytes, so its size alone makes it read
    // as nothing.
    const QByteArray cases[] = {
        "",
        R"({"article":"a","text":"tide)",
        R"(["a","tide"])",
        R"({"text":"tide"})",
        R"({"article":"","text":"tide"})",
        R"({"article":7,"text":"tide"})",
        R"({"article":"a","text":3})",
        "\xff\xfe{\"article\":\"a\",\"text\":\"tide\"}",
        R"({"article":"a","text":")" + QByteArray(70 * 1024, 'x') + R"("})",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        writeRaw(bytes);
        EXPECT_EQ(typedTag::read(), TypedTag());
    }
    // Something other than a file where it goes: read as nothing, and a
    // write that cannot replace it says so.
    clear();
    ASSERT_TRUE(QDir().mkpath(typedTag::path()));
    EXPECT_EQ(typedTag::read(), TypedTag());
    EXPECT_FALSE(typedTag::keep({QStringLiteral("a"), QStringLiteral("tide")}));
}

} // namespace
} // namespace quillmar
