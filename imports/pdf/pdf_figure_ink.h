#pragma once

// What a page draws besides its text: pictures, rules, charts and frames,
// found in a grey rendering of the page with the words blanked out.

#include <QImage>
#include <QList>
#include <QRectF>

namespace quillmar {

class PDFEngine;

namespace PDFImport {

// Each patch of ink of the page, strokes less than 3 points apart taken
// together, in page space (PDF points, origin at the bottom left of the crop
// box). Specks of 3 points or less both ways (the edges of glyphs poking out
// of their words' boxes) are left out. Nothing when the page does not render.
QList<QRectF> drawnAreas(const PDFEngine& engine, int page);

// The same over a grey picture of the crop box at `scale` pixels a point and
// the words' boxes in points from the crop box's top left.
QList<QRectF> inkAreas(const QImage& grey, double scale, const QRectF& cropBox, const QList<QRectF>& wordBoxes);

} // namespace PDFImport
} // namespace quillmar
