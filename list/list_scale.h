#pragma once

namespace quillmar {

// Every text size of the list's rows and headers is a number of points times
// the list scale, so the list follows the system's sidebar size. The main
// window hands its `listScale` to the list; a view that nobody gave a scale
// (one placed outside the sidebar) uses the default.
inline constexpr double kDefaultListScale = 1.0;

// A size written as "12 × scale": `points` multiplied by the list scale.
constexpr double scaledSize(double points, double listScale)
{
    return points * listScale;
}

} // namespace quillmar
