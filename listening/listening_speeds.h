#pragma once

// The listening speeds offered in the listen panel's menu and how the
// current one is labelled and checked.

#include <QString>

#include <array>
#include <optional>

namespace quillmar {

inline constexpr std::array<double, 7> listeningSpeeds{0.8, 0.9, 1.0, 1.1, 1.2, 1.5, 2.0};

// The stored `voiceSpeed` as the menu shows it: missing, zero, negative or
// not a number count as 1.
double currentSpeed(std::optional<double> stored);
// The shortest decimal form followed by "×": "1×", "1.25×".
QString speedLabel(double speed);
// The offered speed nearest to `speed`; the lower of two equally near.
double nearestListeningSpeed(double speed);
// A row is checked only when it equals the current speed exactly.
inline bool speedChecked(double row, double current) { return row == current; }

} // namespace quillmar
