#pragma once

#include "platform/look/palette.h"

#include <QString>

#include <array>

namespace quillmar {

// One named accent colour: the value stored in the `accent` setting, the
// label its swatch shows, and six-digit hex texts for the light and the dark
// appearance.
struct AccentRow {
    const char* name;
    const char* label;
    const char* light;
    const char* dark;
};

// The seven accents in the order the swatches list them. The first row is
// the default and stands in for any name the table does not hold.
const std::array<AccentRow, 7>& accents();

// The row whose name equals `name` exactly (case matters), else the first.
const AccentRow& accentRow(const QString& name);

// The accent of that name as a colour that follows the appearance but is the
// same in both looks. Every view that shows the user's accent asks here with
// the `accent` setting.
DynamicColor accentColor(const QString& name);

// The stored `accent` (default "seal"), read afresh at each call.
QString currentAccentName();

} // namespace quillmar
