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
// The ring between two readings: `fraction` filled (0 to 1) and the check
// mark drawn at `done` strength (0 to 1).
void paintProgressRing(QPainter& painter, const QRectF& box, double fraction, double done, qreal lineWidth,
                       const RowLook& look);

} // namespace quillmar
