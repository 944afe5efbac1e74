#include "reader/size_steps.h"

#include <cmath>

namespace quillmar {

int nearestSizeStep(double size)
{
    int best = 0;
    for (int i = 1; i < int(readerSizeSteps.size()); ++i) {
        // A NaN distance is never smaller, so NaN keeps the first step.
        if (std::abs(readerSizeSteps[i] - size) < std::abs(readerSizeSteps[best] - size))
            best = i;
    }
    return best;
}

} // namespace quillmar
