#pragma once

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
const std::array<AccentRow, 7>& accentTable();

// The row whose name equals `name` exactly (case matters), else the first.
const AccentRow& accentRow(const QString& name);

} // namespace quillmar
