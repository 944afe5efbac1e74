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
