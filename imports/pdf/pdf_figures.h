#pragma once

// Figures of a PDF: a caption line ("Figure 3:", "Table 2"), the rectangle
// of the figure around it worked out from the text lines, and its picture.

#include "imports/pdf/pdf_line.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar::PDFImport {

inline constexpr int kMostFigures = 40;

// What the figure pass needs of a page: its crop box and rotation, and
// the patches of what it draws besides its text (drawnAreas), when known.
struct PageFrame {
    QRectF cropBox;
    int rotation = 0;
    std::optional<QList<QRectF>> drawings;
};
using PageFrames = std::function<std::optional<PageFrame>(int page)>;

struct Figures {
    QList<int> pages;        // ascending, at most 40
    QMap<int, QRectF> crops; // the pages whose figure has a rectangle
};

bool isCaption(const QString& text);

// Marks each page's first caption line, removes the figure's own words and
// records its rectangle. Changes `pages` in place.
Figures findFigures(Pages& pages, const PageFrames& frames);

// The figure's rectangle. With the page's drawings: the drawing beside the
// caption, above or below it, with its labels and the caption's lines, and
// nothing when that rectangle would take in a line of the text around it.
// Without a drawing there (or not knowing them): worked out from the text
// lines, from the caption down, ending above the body text under it.
std::optional<QRectF> figureCrop(const QList<Line>& lines, int captionIndex, const QRectF& bounds,
                                 const std::optional<QList<QRectF>>& drawings = std::nullopt);

// The caption's own lines: the caption line and those set right under it
// in its type, as one paragraph. Indexes into `lines`.
QList<int> captionLines(const QList<Line>& lines, int captionIndex);

// About 1700 pixels across, enlarged at most 3.4 times.
double figureScale(double referenceWidth);

// No figure picture is larger than this.
inline constexpr double kMostFigurePixels = 40e6;

// The scale actually rendered: figureScale, lowered so the picture of a
// `width` × `height` point rectangle stays within 40 megapixels.
double cappedFigureScale(double width, double height);

// The JPEG (quality 78) of the figure's rectangle, or of the whole page
// without one. Only the rectangle is rendered. Nothing on any failure.
std::optional<QByteArray> renderFigureCrop(const QString& file, int page, const std::optional<QRectF>& crop);

} // namespace quillmar::PDFImport
