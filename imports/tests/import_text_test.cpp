#include "imports/import_text.h"
#include "imports/tests/support/zip_writer.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(ImportText, CollapsesEveryRunOfWhiteSpace)
{
    const QList<std::pair<QString, QString>> cases = {
        {"  The \t quiet\n\n  harbour \r\n", "The quiet harbour"},
        {QStringLiteral("a\u00A0\u2003b\u2028c"), "a b c"},
        {"\n\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(collapseSpaces(text), expected) << qPrintable(text);
}

// What a reader gets of a text: the characters that show, in UTF-8 bytes.
// Zero-width, format and blank characters count for nothing, whatever
// plane they come from.
TEST(ImportText, CountsOnlyTheTextThatShows)
{
    const QList<std::pair<QString, qint64>> cases = {
        {"plain words", 10},
        {QStringLiteral("caf\u00E9 \u6F22 \U0001F600"), 3 + 2 + 3 + 4},
        {QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF\u00AD\u200E\u202E\u2066"), 0},
        {QStringLiteral("\u00A0\u2003\u3000\u2028\u2029\t\r\n\u0085"), 0},
        {QStringLiteral("\u034F\uFE0F\u3164\u2800\U000E0020\U000E0101\U0001D173"), 0},
        {QStringLiteral("\u200Bx\u200B"), 1},
        // A lone half of a pair shows nothing; the other half of "a" does.
        {QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00), 1},
        {"", 0},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(visibleBytes(text), bytes) << qPrintable(text);
    EXPECT_FALSE(showsNothing(U'*'));
    EXPECT_FALSE(showsNothing(U'\u0301')) << "a combining mark shows on its letter";
}

TEST(ImportText, DecodesPercentEscapesOnlyWhenTheyMakeUTF8)
{
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"a%20b.png", QStringLiteral("a b.png")},
        {"caf%C3%A9", QStringLiteral("café")},
        {"plain", QStringLiteral("plain")},
        {"bad%zz", std::nullopt},
        {"cut%2", std::nullopt},
        {"latin%E9", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(decodePercentEscapes(text), expected) << qPrintable(text);
}

} // namespace
} // namespace quillmar
