/*
 * Checks how colour texts are parsed, when the open look replaces the paper colours, and how
 * accent names are looked up. The look and the accent are read from the shared Defaults, so the
 * fixture clears that store around each test.
 */
#include "platform/defaults.h"
#include "platform/look/accent_palette.h"
#include "platform/look/palette.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

class Palette : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().resetForTesting(); }
    // Clearing afterwards as well keeps a stored look or accent from reaching tests outside this
    // fixture.
    void TearDown() override { Defaults::shared().resetForTesting(); }
};

// QColor::name writes lower-case digits, while the tables here use capitals.
QString rgb(const QColor& color)
{
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

// One leading # and a plus sign are accepted; spaces, a minus sign, a 0x prefix or a second # make
// the whole text fail.
TEST_F(Palette, HexTextsReadAsIntegersAndFailToBlack)
{
    struct Case { const char* text; const char* colour; };
    const Case cases[] = {
        {"A93B2A", "#A93B2A"}, {"#A93B2A", "#A93B2A"}, {"a93b2a", "#A93B2A"}, {"#a93B2a", "#A93B2A"},
        {"", "#000000"}, {"#", "#000000"}, {"12G456", "#000000"}, {"-FF", "#000000"}, {"-0", "#000000"},
        {"+1F6E73", "#1F6E73"}, {" 1F6E73", "#000000"}, {"1F6E73 ", "#000000"}, {"0x1F6E73", "#000000"},
        {"##1F6E73", "#000000"},
        {"FF", "#0000FF"},              // short texts are small numbers
        {"AB1F6E73", "#1F6E73"},        // eight digits keep the low 24 bits
        {"B1F6E73", "#1F6E73"},         // seven too
        {"FFFFFFFF", "#FFFFFF"},        // the largest 32-bit value
        {"100000000", "#000000"},       // nine digits overflow
        {"0001F6E73", "#1F6E73"},       // leading zeros are no overflow
    };
    for (const Case& c : cases) {
        const QColor colour = hexColor(QString::fromUtf8(c.text));
        EXPECT_EQ(rgb(colour), QString::fromLatin1(c.colour)) << c.text;
        EXPECT_EQ(colour.alpha(), 255) << c.text;
        // An invalid QColor also prints as #000000, so the spec is what tells a real black from a
        // colour that was never set.
        EXPECT_EQ(colour.spec(), QColor::Rgb) << c.text;
    }
}

TEST_F(Palette, DynamicColorsTakeTheOpenPairOnlyWhileTheLookIsExactlyOpen)
{
    // The open and the paper pair differ only in their light colour, so the light rows show which
    // pair was taken.
    const HexPair open{"F2F2F5", "3A2F25"};
    struct Case { std::optional<QString> look; bool withOpen; Appearance appearance; const char* colour; };
    const Case cases[] = {
        {std::nullopt, true, Appearance::light, "#FFFFFF"},
        {QString("paper"), true, Appearance::dark, "#3A2F25"},
        {QString("open"), true, Appearance::light, "#F2F2F5"},
        {QString("open"), true, Appearance::dark, "#3A2F25"},
        {QString("Open"), true, Appearance::light, "#FFFFFF"},
        {QString("open "), true, Appearance::light, "#FFFFFF"},
        {QString("open"), false, Appearance::light, "#FFFFFF"},
        {QString("open"), false, Appearance::dark, "#3A2F25"},
    };
    for (const Case& c : cases) {
        // The store keeps its value from one row to the next, so a row without a look has to
        // remove the key.
        if (c.look)
            Defaults::shared().setValue("look", *c.look);
        else
            Defaults::shared().remove("look");
        const std::optional<HexPair> pair = c.withOpen ? std::optional<HexPair>(open) : std::nullopt;
        const QString label = c.look.value_or("<none>") + (c.withOpen ? " with open pair" : " paper only");
        // The free function and the struct get the same pairs and must agree in every row.
        EXPECT_EQ(rgb(dynamicColor(c.appearance, pair, u"FFFFFF", u"3A2F25")), c.colour) << label.toStdString();
        EXPECT_EQ(rgb(DynamicColor{{"FFFFFF", "3A2F25"}, pair}.resolve(c.appearance)), c.colour) << label.toStdString();
    }
}

TEST_F(Palette, AccentsFallBackToSealAndIgnoreTheLook)
{
    // An assertion, not an expectation, because front() on an empty table would be undefined.
    ASSERT_EQ(accents().size(), 7u);
    EXPECT_STREQ(accents().front().name, "seal");
    EXPECT_STREQ(accents().front().label, "Red");
    EXPECT_STREQ(accentRow("teal").light, "1F6E73");
    // Names match exactly, so a capital or a trailing space is enough to end at the fallback row.
    for (const char* notAName : {"Blue", "", "SEAL", "teal "})
        EXPECT_STREQ(accentRow(notAName).name, "seal") << notAName;

    Defaults::shared().setValue("look", "open");
    // The stored look is "open" here, yet teal keeps the light value of its table row.
    EXPECT_EQ(rgb(accentColor("teal").resolve(Appearance::light)), "#1F6E73");
    EXPECT_EQ(rgb(accentColor("teal").resolve(Appearance::dark)), "#6CB6BA");
    EXPECT_EQ(rgb(accentColor("Blue").resolve(Appearance::dark)), "#C9563F");

    // SetUp cleared the store, so this is the answer when no accent was ever chosen.
    EXPECT_EQ(currentAccentName(), "seal");
    Defaults::shared().setValue("accent", "plum");
    EXPECT_EQ(currentAccentName(), "plum");
}
