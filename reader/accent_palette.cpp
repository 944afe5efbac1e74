/*
 * Holds the accent colours in one constant table and finds a row by scanning it; the references
 * returned stay valid for the whole run.
 */
#include "reader/accent_palette.h"

namespace quillmar {

const std::array<AccentRow, 7>& accentTable()
{
    static constexpr std::array<AccentRow, 7> rows = {{
        {"seal", "Red", "A93B2A", "C9563F"},
        {"blue", "Blue", "2456A6", "7FA7E0"},
        {"green", "Green", "2F6B4F", "6DB592"},
        {"plum", "Plum", "7A3E7A", "C08BC0"},
        {"amber", "Amber", "B5741C", "E0A24E"},
        {"teal", "Teal", "1F6E73", "6CB6BA"},
        {"graphite", "Graphite", "4A4D55", "A9ADB6"},
    }};
    return rows;
}

const AccentRow& accentRow(const QString& name)
{
    for (const AccentRow& row : accentTable())
        if (name == QLatin1String(row.name))
            return row;
    // Moving another row to the front of the table changes this fallback.
    return accentTable().front();
}

} // namespace quillmar
