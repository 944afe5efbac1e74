#pragma once

// `PublicationHeader`: the head of one publication's rows, and of the Daily
// shelf. A fold chevron, the name, an optional symbol, the followed mark,
// and on the right "Latest" (open) or the count (folded); a folded header
// adds its newest article under the name. Drawn in the flat list like any
// row; the list keeps its hover, the popover and the chevron's turn.

#include "list/publication_header.h"
#include "list/views/row_look.h"

#include <QRect>

#include <optional>

class QPainter;

namespace quillmar {

struct PublicationHeader {
    double listScale = 1.0;
    PublicationHeaderRow row;
    double wordsPerMinute = 0;
    bool hovering = false;
    bool showingLatest = false;
    // The chevron's turn while it animates (0 folded, 1 open); none at rest.
    std::optional<double> openAmount;
};

class PublicationHeaderPainter {
public:
    static int height(const PublicationHeader& header, int width);
    static void paint(QPainter& painter, const QRect& rect, const PublicationHeader& header, const RowLook& look);
    // Where "Latest" sits in a header of `width` (it keeps its place while
    // unseen); none when the header has no "Latest".
    static std::optional<QRect> latestRect(const PublicationHeader& header, int width);
    // Where the followed mark sits, for its help text.
    static std::optional<QRect> followMarkRect(const PublicationHeader& header, int width);
    // "Latest" is seen and takes clicks only while the pointer is over the
    // header or its popover is open.
    static bool latestShown(const PublicationHeader& header);
};

} // namespace quillmar
