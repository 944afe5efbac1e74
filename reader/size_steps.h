#pragma once

#include <array>

namespace quillmar {

// The reader's seven text sizes in points, smallest first; the text panel's
// rail snaps to them and the bigger and smaller text commands step through them.
inline constexpr std::array<double, 7> readerSizeSteps{12, 14.5, 17, 19.5, 22, 26, 30};

// The index of the step nearest `size`; a size halfway between two steps
// takes the smaller, and a size that is not a number the first.
int nearestSizeStep(double size);

} // namespace quillmar
