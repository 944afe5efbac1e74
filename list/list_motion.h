#pragma once

namespace quillmar {

// An animation the list asks its views for: a curve and a length. Views run
// the change they are told about inside it; tests read it as data.
struct ListMotion {
    enum class Curve { easeOut, easeInOut } curve = Curve::easeOut;
    int milliseconds = 0;
    // The list's rows move, appear and go inside it; the others move the
    // scroll position or a widget.
    bool movesRows = false;

    bool operator==(const ListMotion&) const = default;
};

namespace motion {
// Every fold and unfold of a run or publication.
inline constexpr ListMotion fold{ListMotion::Curve::easeOut, 180, true};
// Scrolling a requested article into view.
inline constexpr ListMotion scroll{ListMotion::Curve::easeOut, 150};
// The number of articles in the library changing.
inline constexpr ListMotion articleCount{ListMotion::Curve::easeOut, 220, true};
// The number of Daily suggestions changing.
inline constexpr ListMotion dailyCount{ListMotion::Curve::easeOut, 250, true};
// A suggestion put away with "Not for Me".
inline constexpr ListMotion decline{ListMotion::Curve::easeOut, 200, true};
// The add-link row opening or closing.
inline constexpr ListMotion addLinkRow{ListMotion::Curve::easeOut, 200};
// The list column shown or hidden: it slides and fades.
inline constexpr ListMotion sidebar{ListMotion::Curve::easeInOut, 200};
} // namespace motion

} // namespace quillmar
