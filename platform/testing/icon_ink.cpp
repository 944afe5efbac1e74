/*
 * Draws an icon and scans its pixels for the highest alpha.
 */
#include "platform/testing/icon_ink.h"

#include <QImage>

namespace quillmar::testing {

QColor iconInk(const QIcon& icon, int pixels)
{
    const QImage image = icon.pixmap(QSize(pixels, pixels)).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Strictly greater, so the first of equally opaque pixels wins; an empty image leaves
            // the transparent starting colour.
            if (pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    return ink;
}

} // namespace quillmar::testing
