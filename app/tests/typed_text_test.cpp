/*
 * Runs the keep and read round trip for the four typed fields, each with a file of its own, and
 * checks what damaged files read as. The fields differ in two ways the expectations follow: tag
 * and title need an article while link and address drop it, and link's file holds the bare text
 * where the others hold a JSON object. The fixture clears the four paths around each test, and
 * writeRaw() replaces a field's file with chosen bytes.
 */
#include "app/typed_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace quillmar {
namespace {

// Clearing, the check that paths differ and the removal checks loop over this list, so a field
// missing here would keep its file from one test to the next.
constexpr TypedField kTypedFields[] = {TypedField::link, TypedField::tag, TypedField::title, TypedField::address};

// Chooses the expected result where no article is named: tag and title then read as nothing,
// address still gives its text.
bool typedForArticle(TypedField field)
{
    return field == TypedField::tag || field == TypedField::title;
}

class TypedTextTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (TypedField field : kTypedFields) {
            QFile::remove(typedText::path(field));
            QDir(typedText::path(field)).removeRecursively();
        }
    }
    // The ASSERT macros return from this function alone; after a failed write the calling test is
    // marked failed but goes on to its next line.
    static void writeRaw(TypedField field, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(typedText::path(field)).path()));
        QFile file(typedText::path(field));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

TEST_F(TypedTextTest, WhatIsTypedComesBackAsItWasAndGoesWithItsText)
{
    struct Typed {
        TypedField field;
        TypedText typed;
    };
    const Typed cases[] = {
        {TypedField::tag, {QStringLiteral("2026-01-02-harbour"), QStringLiteral("tide\nwater")}},
        {TypedField::tag, {QStringLiteral("a"), QString::fromUtf8("Hafen ä 東京 🌊")}},
        {TypedField::tag, {QStringLiteral("a b"), QStringLiteral("\"quoted\" \\ back\tslash")}},
        {TypedField::tag, {QStringLiteral("a"), QStringLiteral(" ")}},
        {TypedField::title, {QStringLiteral("2026-01-02-harbour"), QString::fromUtf8("The Harbour at Dawn — 東京 🌊")}},
        {TypedField::title, {QStringLiteral("a"), QStringLiteral("  {\"text\":\"not an object\"}  ")}},
        {TypedField::address, {QString(), QStringLiteral("aeon.co")}},
        {TypedField::address, {QString(), QString::fromUtf8(" https://例え.jp/feed?x=\"1\" ")}},
        {TypedField::link, {QString(), QStringLiteral("https://example.com/half-typed")}},
        {TypedField::link, {QString(), QStringLiteral("{\"text\":\"a link\"}")}},
    };
    for (TypedField field : kTypedFields)
        EXPECT_EQ(typedText::read(field), TypedText());
    for (const Typed& c : cases) {
        SCOPED_TRACE(typedText::path(c.field).toStdString() + " " + c.typed.text.toStdString());
        ASSERT_TRUE(typedText::keep(c.field, c.typed));
        EXPECT_EQ(typedText::read(c.field), c.typed);
        // Each field has a file of its own.
        for (TypedField other : kTypedFields)
            EXPECT_EQ(typedText::path(other) == typedText::path(c.field), other == c.field);
    }
    for (TypedField field : kTypedFields) {
        SCOPED_TRACE(typedText::path(field).toStdString());
        ASSERT_TRUE(typedText::keep(field, {QStringLiteral("a"), QString()}));
        EXPECT_FALSE(QFile::exists(typedText::path(field)));
        EXPECT_EQ(typedText::read(field), TypedText());
        EXPECT_TRUE(typedText::keep(field, {})) << "nothing to remove is no failure";
        if (typedForArticle(field)) {
            // This first text puts a file in place, so that its absence after the next keep()
            // shows a removal and not merely that nothing was written.
            ASSERT_TRUE(typedText::keep(field, {QStringLiteral("a"), QStringLiteral("tide")}));
            ASSERT_TRUE(typedText::keep(field, {QString(), QStringLiteral("tide")}));
            EXPECT_FALSE(QFile::exists(typedText::path(field))) << "a text for no article is kept";
        }
    }
}

// The files as earlier versions wrote them read as they were; one cut short
// or changed by hand reads as nothing.
TEST_F(TypedTextTest, AFileThatIsNotWholeReadsAsNothing)
{
    struct Raw {
        TypedField field;
        QByteArray bytes;
        TypedText read;
    };
    const TypedText tide{QStringLiteral("a"), QStringLiteral("tide")};
    const QByteArray huge(70 * 1024, 'x');
    // The second link is cut inside a character: the byte e4 opens a three-byte UTF-8 sequence and
    // just one more byte follows. The last address row names an article, which the expected result
    // leaves empty.
    const Raw cases[] = {
        {TypedField::link, "https://example.com/a", {QString(), QStringLiteral("https://example.com/a")}},
        {TypedField::link, "https://\xe4\xbe", {}},
        {TypedField::link, huge, {}},
        {TypedField::tag, R"({"article":"a","text":"tide"})", tide},
        {TypedField::title, R"({"text":"tide","article":"a"})", tide},
        {TypedField::address, R"({"text":"aeon.co"})", {QString(), QStringLiteral("aeon.co")}},
        {TypedField::address, R"({"article":"a","text":"aeon.co"})", {QString(), QStringLiteral("aeon.co")}},
    };
    // A vector takes over the rows so that the ones shared by three fields can be added: 7 here,
    // then 7 broken and 3 without an article for each field, 37 in all.
    std::vector<Raw> all(std::begin(cases), std::end(cases));
    // Link is left out because its file is plain text, where a bracket or a quote is part of what
    // was typed.
    for (TypedField field : {TypedField::tag, TypedField::title, TypedField::address}) {
        const QList<QByteArray> broken = {
            "",
            R"({"article":"a","text":"tide)",
            R"(["a","tide"])",
            R"({"article":"a","text":3})",
            "aeon.co",
            "\xff\xfe{\"article\":\"a\",\"text\":\"tide\"}",
            R"({"article":"a","text":")" + huge + R"("})",
        };
        for (const QByteArray& bytes : broken)
            all.push_back({field, bytes, {}});
        // No article named: nothing for a field about one; the address is
        // about none and reads its text.
        const QList<QByteArray> noArticle = {R"({"text":"tide"})", R"({"article":"","text":"tide"})",
                                             R"({"article":7,"text":"tide"})"};
        for (const QByteArray& bytes : noArticle)
            all.push_back({field, bytes, typedForArticle(field) ? TypedText() : TypedText{QString(), QStringLiteral("tide")}});
    }
    for (const Raw& c : all) {
        SCOPED_TRACE(typedText::path(c.field).toStdString() + " " + c.bytes.left(60).toStdString());
        // Each write truncates the field's file, so a row does not see the bytes of the row before
        // it.
        writeRaw(c.field, c.bytes);
        EXPECT_EQ(typedText::read(c.field), c.read);
    }
    // Something other than a file where it goes: read as nothing, and a
    // write that cannot replace it says so.
    clear();
    for (TypedField field : kTypedFields) {
        SCOPED_TRACE(typedText::path(field).toStdString());
        // The clear() above matters here: mkpath cannot make a directory while the last row's file
        // still has that name.
        ASSERT_TRUE(QDir().mkpath(typedText::path(field)));
        EXPECT_EQ(typedText::read(field), TypedText());
        // The text is not empty and names an article, so no field can take this call for a
        // removal, which leaves the directory in the way as the cause of the failure.
        EXPECT_FALSE(typedText::keep(field, tide));
    }
}

} // namespace
} // namespace quillmar
