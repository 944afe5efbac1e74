/*
 * Places items left to right and wraps them into lines. Both functions use one wrapping rule, so a
 * change to it must be made in both, or the frames no longer fit the reported size.
 */
#include "suggestions/flow_geometry.h"

#include <algorithm>

namespace quillmar {

QSize flowSize(const QList<QSize>& items, std::optional<int> width, int spacing)
{
    const int limit = width.value_or(flowDefaultWidth);
    int x = 0;
    int y = 0;
    int line = 0;
    for (const QSize& item : items) {
        // With limit 100, spacing 5 and two items 60 wide, x is 65 at the second and 125 exceeds
        // 100, so it wraps. Trailing spacing is not counted against the limit.
        if (x > 0 && x + item.width() > limit) {
            y += line + spacing;
            line = 0;
            x = 0;
        }
        line = std::max(line, item.height());
        x += item.width() + spacing;
    }
    return QSize(limit, y + line);
}

QList<QRect> flowFrames(const QList<QSize>& items, const QRect& bounds, int spacing)
{
    QList<QRect> frames;
    frames.reserve(items.size());
    // The right edge as a coordinate past the last pixel, like a width.
    const int maxX = bounds.x() + bounds.width();
    int x = bounds.x();
    int y = bounds.y();
    int line = 0;
    for (const QSize& item : items) {
        if (x > bounds.x() && x + item.width() > maxX) {
            x = bounds.x();
            y += line + spacing;
            line = 0;
        }
        frames.append(QRect(QPoint(x, y), item));
        line = std::max(line, item.height());
        x += item.width() + spacing;
    }
    return frames;
}

} // namespace quillmar
