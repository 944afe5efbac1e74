/*
 * Checks how the answer of the page-reading script becomes a result or a failure text. A string is
 * parsed as a JSON record, a map holding the evaluation error key reports the script's own
 * exception, and a map without that key, or no answer, counts as an empty page. The other tests
 * cover blank fields and the encoder that pairs with the decoder.
 */
#include "saving/extracted.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(ScriptAnswer, DecodesTheRecordAndItsFailures)
{
    struct Case {
        const char* what;
        QVariant answer;
        std::optional<QString> failure; // none: success
    };
    // The record is strict about types but lenient about extra keys: a title may be null but not a
    // number, and a length of 1.5 fails the whole record instead of dropping that one field. Error
    // text inside a well-formed record turns it into a failure and becomes the message.
    const std::vector<Case> cases = {
        {"only markdown, empty", QStringLiteral(R"({"markdown":""})"), std::nullopt},
        {"unknown keys and nulls", QStringLiteral(R"({"markdown":"x","title":null,"dir":"ltr"})"), std::nullopt},
        {"no markdown", QStringLiteral(R"({"title":"T"})"), QStringLiteral("The article could not be read")},
        {"markdown not a string", QStringLiteral(R"({"markdown":3})"), QStringLiteral("The article could not be read")},
        {"title of the wrong type", QStringLiteral(R"({"markdown":"x","title":4})"),
         QStringLiteral("The article could not be read")},
        {"length with a fraction", QStringLiteral(R"({"markdown":"x","length":1.5})"),
         QStringLiteral("The article could not be read")},
        {"not JSON", QStringLiteral("<html>"), QStringLiteral("The article could not be read")},
        {"a JSON array", QStringLiteral("[]"), QStringLiteral("The article could not be read")},
        {"error text", QStringLiteral(R"({"markdown":"","error":"Paywalled"})"), QStringLiteral("Paywalled")},
        {"empty error text", QStringLiteral(R"({"markdown":"","error":""})"), QString()},
        {"an object, not text", QVariantMap{{QStringLiteral("markdown"), QStringLiteral("x")}},
         QStringLiteral("The page was empty")},
        {"no answer", QVariant(), QStringLiteral("The page was empty")},
        {"failed evaluation", QVariantMap{{QLatin1String(EvaluationErrorKey), QStringLiteral("TypeError: x is null")}},
         QStringLiteral("Could not read the page: TypeError: x is null")},
    };
    for (const Case& c : cases) {
        const ExtractResult result = resultFromScriptAnswer(c.answer);
        if (c.failure) {
            // Stops the test on a success, because the next line reads error(), which needs a
            // failed result.
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_EQ(result.error().message, *c.failure) << c.what;
        } else {
            EXPECT_TRUE(result.ok()) << c.what;
        }
    }
}

TEST(ScriptAnswer, TrimmedFieldsAreNoneWhenBlank)
{
    EXPECT_EQ(trimmedText(std::nullopt), std::nullopt);
    // A non-breaking space counts as blank as well.
    EXPECT_EQ(trimmedText(QStringLiteral(" \t\n\u00a0")), std::nullopt);
    EXPECT_EQ(trimmedText(QStringLiteral("\n A short line \r\n")), QStringLiteral("A short line"));
}

TEST(ScriptAnswer, RoundTripsEveryField)
{
    Extracted record;
    record.title = QStringLiteral("Title “quoted”");
    record.byline = QStringLiteral("A. Writer");
    record.excerpt = QStringLiteral("Short");
    record.siteName = QStringLiteral("Site");
    record.lang = QStringLiteral("en-GB");
    record.publishedTime = QStringLiteral("2024-01-02T03:04:05Z");
    record.length = 1234;
    record.markdown = QStringLiteral("# Head\n\nBody ![a](https://x.test/p.jpg)");
    record.url = QStringLiteral("https://x.test/a");
    // Whole records are compared, so the curly quotes of the title, the line breaks of the
    // markdown and the numeric length must come back unchanged.
    const std::optional<Extracted> decoded = decodeExtracted(encodeExtracted(record));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, record);
}

} // namespace
} // namespace quillmar
