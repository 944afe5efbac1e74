#pragma once

#include <QtGlobal>

#include <optional>

namespace quillmar {

// The list scale for the system's sidebar size: small (1) gives 0.88, large
// (3) gives 1.15, anything else (medium, none) 1.0.
double listScaleForSizeMode(std::optional<qint64> sizeMode);

// The list scale the main window starts with and takes again whenever the
// application becomes active. Linux desktops have no sidebar size setting,
// so this is the value for a system that does not say: 1.0.
double systemListScale();

} // namespace quillmar
