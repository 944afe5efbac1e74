/*
 * Checks the rules behind the reader's controls by calling them with plain values and comparing
 * the answers, without building a widget or touching a stored setting. Several tests walk a table
 * that sets inputs beside expected answers, using non-fatal checks so that one bad case does not
 * hide the next. The tests share no state and can run in any order.
 */
#include "reader/chrome_fade_rule.h"
#include "reader/contents_rows.h"
#include "reader/size_steps.h"
#include "reader/text_panel_rules.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(ContentsRows, IndentAndColourAreMeasuredFromTheTopLevel)
{
    struct Case {
        QList<int> levels;
        int current;
        QList<int> indents;
        QList<ContentsColour> colours;
    };
    using C = ContentsColour;
    // The shallowest level present is the zero point and each level deeper adds 14, so levels 2,
    // 4, 3 give 0, 28, 14. Two or more levels down the colour turns secondary.
    const QList<Case> cases{
        {{2, 3, 4}, -1, {0, 14, 28}, {C::primary, C::primary, C::secondary}},
        // Only levels 3 and 4: both count as near the top.
        {{3, 4}, -1, {0, 14}, {C::primary, C::primary}},
        // The row being read takes the accent, whatever its depth.
        {{2, 4, 3}, 1, {0, 28, 14}, {C::primary, C::accent, C::primary}},
        // A current id that names no row marks none.
        {{2, 2}, 7, {0, 0}, {C::primary, C::primary}},
    };
    for (const Case& c : cases) {
        QList<Heading> headings;
        for (int level : c.levels)
            headings.append({int(headings.size()), QString(), level});
        const QList<ContentsRow> rows = contentsRows(headings, c.current);
        // Fatal, because the loop below uses row positions to index the expected lists.
        ASSERT_EQ(rows.size(), c.levels.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].indent, c.indents[i]) << i;
            EXPECT_EQ(rows[i].colour, c.colours[i]) << i;
            EXPECT_EQ(rows[i].medium, rows[i].id == c.current) << i;
        }
    }
    EXPECT_EQ(contentsTopLevel({}), 2);
    // A heading without text still makes a row that can be chosen.
    EXPECT_EQ(contentsRows({{0, QString(), 2}}, 0).first().text, QString());
}

TEST(SizeRail, IndexAcrossTheWidthRoundsHalvesUpAndClamps)
{
    const struct {
        // Seven steps across a width of 60 lie 10 apart: 4.9 stays at 0, 5 goes up to 1, 35 goes
        // up to 4, and -40 and 250 stop at the ends.
        double x;
        int index;
    } cases[] = {{-40, 0}, {0, 0}, {4.9, 0}, {5, 1}, {15, 2}, {30, 3}, {34.9, 3}, {35, 4}, {55, 6}, {60, 6}, {250, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(sizeRailIndex(c.x, 60), c.index) << c.x;
    // A rail with no width has no spacing to divide by and must still give a valid index.
    EXPECT_EQ(sizeRailIndex(10, 0), 0);
}

TEST(SizeRail, AStoredSizeBetweenStepsShowsTheNearestOne)
{
    // 18 is 1 away from 17 but 1.5 away from 19.5.
    EXPECT_EQ(nearestSizeStep(18), 2);
    EXPECT_EQ(readerSizeSteps[nearestSizeStep(18)], 17);
}

TEST(Choices, TheRowsCarryTheirTagsAndAStrayValueShowsNoPill)
{
    EXPECT_EQ(choiceIndex(readByOptions(), QStringLiteral("pages")), 1);
    EXPECT_EQ(choiceIndex(lightOptions(), QStringLiteral("dark")), 2);
    EXPECT_EQ(choiceIndex(lookOptions(), QStringLiteral("sepia")), -1);
    EXPECT_EQ(choiceIndex(readByOptions(), QString()), -1);
}

TEST(Choices, ThePageRowReadsAndWritesTheWideSetting)
{
    const struct {
        bool wide;
        const char* tag;
    } cases[] = {{true, "wide"}, {false, "normal"}};
    for (const auto& c : cases) {
        EXPECT_EQ(pageTag(c.wide), QLatin1String(c.tag));
        EXPECT_EQ(wideReadingFor(QLatin1String(c.tag)), c.wide);
    }
    // Tags match by exact case, and one that does not match reads as not wide.
    EXPECT_FALSE(wideReadingFor(QStringLiteral("Wide")));
}

TEST(ChromeFade, DurationsScaleWithTheDistanceLeft)
{
    // The time is the full length times the opacity still to cover: from 0.4 down to 0 is 0.4 of
    // 450, or 180, and from 0.5 up to 1 is half of 250, or 125.
    const struct {
        bool away;
        double current;
        int ms;
    } cases[] = {
        {true, 1.0, 450}, {false, 0.0, 250},
        // A reversal halfway goes back in proportion.
        {false, 0.5, 125}, {true, 0.4, 180},
        // Already there: nothing to run.
        {true, 0.0, 0}, {false, 1.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fadeMilliseconds(c.current, fadeStep(c.away)), c.ms) << c.away << " " << c.current;
    EXPECT_EQ(fadeStep(true).curve, QEasingCurve::InOutQuad);
    EXPECT_EQ(fadeStep(false).curve, QEasingCurve::OutQuad);
}
