/*
 * Sets the tool bars' fade direction and its remaining duration.
 */
#include "reader/chrome_fade_rule.h"

#include <cmath>

namespace quillmar {

FadeStep fadeStep(bool away)
{
    if (away)
        return {0.0, 0.45, QEasingCurve::InOutQuad};
    return {1.0, 0.25, QEasingCurve::OutQuad};
}

int fadeMilliseconds(double current, const FadeStep& step)
{
    // Back from opacity 0.4: 0.25 × 0.6 × 1000 gives 150.
    return int(std::lround(step.baseSeconds * std::abs(step.target - current) * 1000));
}

} // namespace quillmar
