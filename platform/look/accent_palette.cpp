/*
 * Keeps a fixed table of accent colours and finds rows by name, so that even an unknown name
 * yields a colour. The stored setting is read apart from the lookup, and callers pass the name in.
 */
#include "platform/look/accent_palette.h"

#include "platform/defaults.h"

namespace quillmar {

const std::array<AccentRow, 7>& accents()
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
    for (const AccentRow& row : accents())
        if (name == QLatin1String(row.name))
            return row;
    return accents().front();
}

DynamicColor accentColor(const QString& name)
{
    const AccentRow& row = accentRow(name);
    // With no open pair, DynamicColor::resolve takes this pair in either look.
    return DynamicColor{{row.light, row.dark}, std::nullopt};
}

QString currentAccentName()
{
    return Defaults::shared().string(QStringLiteral("accent"), QStringLiteral("seal"));
}

} // namespace quillmar
