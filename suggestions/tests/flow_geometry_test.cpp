/*
 * Checks the arithmetic that sets boxes in rows: the total size for a width, and the frame of each
 * box inside given bounds. In the table both calls get the same items and gap, so the two answers
 * stay in step.
 */
#include "suggestions/flow_geometry.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(FlowGeometry, LinesWrapAtTheWidth)
{
    struct Case {
        const char* name;
        QList<QSize> items;
        std::optional<int> width;
        QSize size;
        QList<QRect> frames;
    };
    const QSize small(40, 20);
    // In the first case two boxes take 40 + 8 + 40 = 88; a third would need 136, so it starts a
    // line at 20 + 8 = 28. Exactly 100 still fits (46 + 8 + 46), and an item of 150 keeps its
    // width on a line of its own.
    const std::vector<Case> cases = {
        {"three in 100", {small, small, small}, 100, {100, 48}, {{0, 0, 40, 20}, {48, 0, 40, 20}, {0, 28, 40, 20}}},
        {"no width", {small, small, small}, std::nullopt, {380, 20}, {{0, 0, 40, 20}, {48, 0, 40, 20}, {96, 0, 40, 20}}},
        {"no items", {}, 100, {100, 0}, {}},
        {"wider than the width",
         {small, QSize(150, 10), small},
         100,
         {100, 20 + 8 + 10 + 8 + 20},
         {{0, 0, 40, 20}, {0, 28, 150, 10}, {0, 46, 40, 20}}},
        {"tallest sets the line", {QSize(10, 5), QSize(10, 30), QSize(90, 5)}, 100, {100, 43}, {{0, 0, 10, 5}, {18, 0, 10, 30}, {0, 38, 90, 5}}},
        {"exactly full", {QSize(46, 10), QSize(46, 10)}, 100, {100, 10}, {{0, 0, 46, 10}, {54, 0, 46, 10}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flowSize(c.items, c.width, 8), c.size) << c.name;
        EXPECT_EQ(flowFrames(c.items, QRect(0, 0, c.width.value_or(flowDefaultWidth), 500), 8), c.frames) << c.name;
    }
    // Placing inside bounds that do not start at the origin.
    EXPECT_EQ(flowFrames({small, small, small}, QRect(10, 5, 100, 100), 8),
              (QList<QRect>{{10, 5, 40, 20}, {58, 5, 40, 20}, {10, 33, 40, 20}}));
}

} // namespace
} // namespace quillmar
