/*
 * Checks how any size maps to a step: 15.75 lies midway between 14.5 and 17 and takes step 1, and
 * a NaN takes step 0.
 */
#include "reader/size_steps.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmar;

TEST(SizeSteps, NearestStepTakesTheSmallerOnATieAndClampsAtBothEnds)
{
    const struct {
        double size;
        int step;
    } cases[] = {
        {12, 0},    {17, 2},    {18, 2},  {19.5, 3}, {15.75, 1}, {28, 5}, {29, 6},
        {-4, 0},    {100, 6},   {30, 6},  {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestSizeStep(c.size), c.step) << c.size;
}
