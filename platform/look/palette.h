#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar {

// Light or dark: which of a colour's two hex texts applies.
enum class Appearance { light, dark };

// The `look` setting: "open" brightens cards, rules and backgrounds; anything
// else is the paper look.
enum class Look { paper, open };
Look lookNamed(const QString& name);
// The stored `look` (default "paper"), read afresh at each call.
Look currentLook();

// Six hexadecimal digits, optionally after "#", as an opaque sRGB colour.
// Text that does not read as a 32-bit hexadecimal number draws black; seven
// or eight digits keep their low 24 bits.
QColor hexColor(QStringView text);

// A light and a dark hex text.
struct HexPair {
    const char* light;
    const char* dark;

    QColor resolve(Appearance appearance) const;
};

// A colour as the views write it: its paper pair and, where the open look has
// its own, the open pair. Holds only the texts: every resolution parses them
// again and, without a look given, reads `look` again, so a change of look or
// appearance shows at the next paint.
struct DynamicColor {
    HexPair paper;
    std::optional<HexPair> open;

    QColor resolve(Appearance appearance, Look look) const;
    QColor resolve(Appearance appearance) const;
};

// The colour of one appearance: the open pair while `look` is "open" and the
// colour has one, else the light/dark pair. Reads `look` from the settings.
QColor dynamicColor(Appearance appearance, const std::optional<HexPair>& open, QStringView light,
                    QStringView dark);

// The colour roles the views share.
namespace colors {
inline constexpr DynamicColor ink{{"171717", "EADFCF"}, std::nullopt};
inline constexpr DynamicColor dim{{"62646C", "B4A692"}, std::nullopt};
inline constexpr DynamicColor faint{{"70727A", "8E8170"}, std::nullopt};
inline constexpr DynamicColor card{{"FFFFFF", "3A2F25"}, HexPair{"F2F2F5", "3A2F25"}};
inline constexpr DynamicColor rule{{"D4D5DA", "33291F"}, HexPair{"E6E6EA", "3B3127"}};
inline constexpr DynamicColor windowBackground{{"E6E7EA", "1C1612"}, HexPair{"FFFFFF", "272019"}};
} // namespace colors

} // namespace quillmar
