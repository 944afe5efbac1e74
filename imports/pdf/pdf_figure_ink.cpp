#include "imports/pdf/pdf_figure_ink.h"

#include "imports/pdf/pdf_engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmar::PDFImport {
namespace {

// A page is rendered at a point a pixel: a hairline rule still leaves a
// grey pixel, and a letter page takes a few milliseconds.
constexpr double kInkScale = 1.0;
// Lighter than this is paper: light tints of a chart's fill still count.
constexpr int kPaper = 248;
// Pixels this far apart belong to one patch (two pixels between them).
constexpr int kReach = 2;
constexpr int kSpeck = 3;
// A scatter of many small marks keeps its largest patches: the figure
// search compares patches with each other.
constexpr qsizetype kMostPatches = 400;

} // namespace

QList<QRectF> inkAreas(const QImage& grey, double scale, const QRectF& cropBox, const QList<QRectF>& wordBoxes)
{
    if (grey.isNull() || scale <= 0)
        return {};
    const QImage picture = grey.format() == QImage::Format_Grayscale8 ? grey : grey.convertToFormat(QImage::Format_Grayscale8);
    const int width = picture.width();
    const int height = picture.height();
    std::vector<char> ink(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ink[size_t(y) * width + x] = row[x] < kPaper;
    }
    // Words are the text's, whatever draws them; half a point either side
    // takes the glyphs' edges with it. Not more above or below: a table's
    // rule runs right under its caption.
    for (const QRectF& box : wordBoxes) {
        const int x0 = std::max(0, int(std::floor((box.left() - 0.5) * scale)));
        const int x1 = std::min(width - 1, int(std::ceil((box.right() + 0.5) * scale)) - 1);
        const int y0 = std::max(0, int(std::floor(box.top() * scale)));
        const int y1 = std::min(height - 1, int(std::ceil(box.bottom() * scale)) - 1);
        if (x1 < x0)
            continue;
        for (int y = y0; y <= y1; ++y)
            std::fill(ink.begin() + qsizetype(y) * width + x0, ink.begin() + qsizetype(y) * width + x1 + 1, 0);
    }

    struct Patch {
        int left, top, right, bottom;
        qint64 pixels;
    };
    QList<Patch> patches;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!ink[start])
            continue;
        ink[start] = 0;
        Patch patch{start % width, start / width, start % width, start / width, 0};
        stack.assign(1, start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % width;
            const int y = at / width;
            ++patch.pixels;
            patch.left = std::min(patch.left, x);
            patch.right = std::max(patch.right, x);
            patch.top = std::min(patch.top, y);
            patch.bottom = std::max(patch.bottom, y);
            for (int ny = std::max(0, y - kReach); ny <= std::min(height - 1, y + kReach); ++ny) {
                for (int nx = std::max(0, x - kReach); nx <= std::min(width - 1, x + kReach); ++nx) {
                    const int next = ny * width + nx;
                    if (ink[next]) {
                        ink[next] = 0;
                        stack.push_back(next);
                    }
                }
            }
        }
        const double across = (patch.right - patch.left + 1) / scale;
        const double down = (patch.bottom - patch.top + 1) / scale;
        if (across > kSpeck || down > kSpeck)
            patches.append(patch);
    }
    if (patches.size() > kMostPatches) {
        std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.pixels > b.pixels; });
        patches.resize(kMostPatches);
    }
    QList<QRectF> areas;
    areas.reserve(patches.size());
    const double top = cropBox.y() + cropBox.height();
    for (const Patch& p : patches) {
        const double left = cropBox.x() + p.left / scale;
        const double right = cropBox.x() + (p.right + 1) / scale;
        const double bottom = top - (p.bottom + 1) / scale;
        areas.append(QRectF(left, bottom, right - left, (p.bottom - p.top + 1) / scale));
    }
    return areas;
}

QList<QRectF> drawnAreas(const PDFEngine& engine, int page)
{
    const QRectF crop = engine.cropBox(page);
    if (crop.isEmpty())
        return {};
    QList<QRectF> words;
    for (const PDFWord& word : engine.words(page))
        words.append(word.box);
    return inkAreas(engine.render(page, kInkScale, {}, true), kInkScale, crop, words);
}

} // namespace quillmar::PDFImport
