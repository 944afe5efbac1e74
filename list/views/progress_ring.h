#pragma once

#include "list/views/row_look.h"

#include <QRectF>

class QPainter;

namespace quillmar {

// The small gauge of how far an article is read: a track, an arc in the
// accent from the top clockwise, and a check mark once read to the end.
// `progress` may be an animated value between two readings.
void paintProgressRing(QPainter& painter, const QRectF& box, double progress, bool read, qreal lineWidth,
                       const RowLook& look);

} // namespace quillmar
