/*
 * Finds figures by their captions, takes the lines inside a figure out of the page's text, and
 * renders a figure's area or a whole page as a JPEG. findFigures takes the first caption of a page
 * and has figureCrop estimate the rectangle from the lines around it; renderFigureCrop can later
 * turn that rectangle into pixels, at a scale that limits the picture's size. Rectangles stay in
 * page space, y upwards, until renderFigureCrop flips them for the picture.
 */
#include "imports/pdf_figures.h"

#include "imports/pdf_engine.h"
#include "platform/text.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmar::PDFImport {
namespace {

// Rectangles here are in page space: y is the bottom edge, growing upwards.
double bottomOf(const QRectF& r) { return r.y(); }
// QRectF's own top() and bottom() assume y growing downwards and would give the opposite edges
// here.
double topOf(const QRectF& r) { return r.y() + r.height(); }

// A line partly inside counts by its middle. One without a box is never inside, so paragraph
// breaks survive when a figure's lines are removed.
bool centreInside(const std::optional<QRectF>& box, const QRectF& rect)
{
    if (!box)
        return false;
    const QPointF c = box->center();
    return c.x() >= rect.left() && c.x() <= rect.right() && c.y() >= bottomOf(rect) && c.y() <= topOf(rect);
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// The number must be followed by a full stop, a colon or the end of the text: "Figure 3: Sales"
// and "Table 2" are captions, a sentence starting "Figure 3 shows" is not.
bool isCaption(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(Figure|Fig\\.?|Exhibit|Chart|Table)\\s*\\d+\\s*([.:]|$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

// Changes the pages in place. A page with a caption is listed even when no rectangle is found; its
// caption line then keeps its text and only gains the page's index.
Figures findFigures(Pages& pages, const PageFrames& frames)
{
    Figures figures;
    for (int i = 0; i < pages.size(); ++i) {
        if (figures.pages.size() >= kMostFigures)
            break;
        QList<Line>& lines = pages[i];
        const auto caption = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return isCaption(l.text); });
        if (caption == lines.end())
            continue;
        const int index = int(caption - lines.begin());
        lines[index].figure = i;
        figures.pages.append(i);
        const std::optional<PageFrame> frame = frames(i);
        if (!frame || frame->rotation != 0)
            continue;
        const std::optional<QRectF> crop = figureCrop(lines, index, frame->cropBox);
        if (!crop)
            continue;
        figures.crops.insert(i, *crop);
        // A caption may run on to a second line, which is joined here because the loop below drops
        // it with the rest of the crop. The letter test keeps out a row of axis numbers.
        QString text = lines[index].text;
        if (index + 1 < lines.size()) {
            const Line& next = lines[index + 1];
            if (!next.text.isEmpty() && characterCount(next.text) <= 139 && centreInside(next.box, *crop)
                && hasLetter(next.text))
                text += QLatin1Char(' ') + next.text;
        }
        QList<Line> kept;
        kept.reserve(lines.size());
        for (int k = 0; k < lines.size(); ++k) {
            // The crop reaches above the caption, so this line is tested first, or it would be
            // dropped as part of its own figure.
            if (k == index) {
                Line marked = lines[k];
                marked.text.clear();
                marked.caption = text;
                kept.append(marked);
            } else if (!centreInside(lines[k].box, *crop)) {
                kept.append(lines[k]);
            }
        }
        lines = kept;
    }
    return figures;
}

// Takes the figure to lie below its caption. The left edge comes from the caption, the right from
// the page's margin or a text column beside the figure, the bottom from a source note or the body
// text that follows. An index out of range gives a line without a box, and so no crop.
std::optional<QRectF> figureCrop(const QList<Line>& lines, int captionIndex, const QRectF& bounds)
{
    const std::optional<QRectF>& capBox = lines.value(captionIndex).box;
    if (!capBox || capBox->width() <= 0)
        return std::nullopt;
    const QRectF cap = *capBox;
    QList<const Line*> text;
    for (const Line& line : lines) {
        if (line.box && !line.text.isEmpty())
            text.append(&line);
    }
    QList<const Line*> below;
    for (const Line* line : text) {
        if (topOf(*line->box) <= topOf(cap) + 2)
            below.append(line);
    }
    double left = std::max(bounds.left(), cap.left() - 12);
    double smallestLeft = bounds.left();
    double largestRight = bounds.right();
    double lowestBottom = bottomOf(bounds);
    if (!text.isEmpty()) {
        smallestLeft = largestRight = lowestBottom = 0;
        bool first = true;
        for (const Line* line : text) {
            const QRectF& b = *line->box;
            smallestLeft = first ? b.left() : std::min(smallestLeft, b.left());
            largestRight = first ? b.right() : std::max(largestRight, b.right());
            lowestBottom = first ? bottomOf(b) : std::min(lowestBottom, bottomOf(b));
            first = false;
        }
    }
    const double margin = std::max(0.0, smallestLeft - bounds.left());
    // The right margin is taken to match the left. On a page from 0 to 612 with text from 72 to
    // 540, this is the larger of 548 and 550, kept below 608: 550.
    double right = std::min(std::max(bounds.right() - margin + 8, largestRight + 10), bounds.right() - 4);

    // A column of body text beside the figure pulls the right edge in.
    QHash<int, QList<const Line*>> columns;
    for (const Line* line : below) {
        const QRectF& b = *line->box;
        if (characterCount(line->text) > 45 && b.width() > 150 && b.left() > cap.left() + 60)
            columns[int(std::floor(b.left() / 12))].append(line);
    }
    double columnLeft = std::numeric_limits<double>::max();
    for (const auto& group : columns) {
        if (group.size() < 3)
            continue;
        for (const Line* line : group)
            columnLeft = std::min(columnLeft, line->box->left());
    }
    if (columnLeft != std::numeric_limits<double>::max())
        right = columnLeft - 14;

    QList<const Line*> inside;
    for (const Line* line : below) {
        if (line->box->left() >= left - 2 && line->box->right() <= right + 2)
            inside.append(line);
    }
    // Without a note or body text to stop at, the crop runs to just below the page's lowest text.
    double bottom = std::max(bottomOf(bounds) + 4, lowestBottom - 6);
    QList<const Line*> notes;
    for (const Line* line : inside) {
        if (line->text.startsWith(QLatin1String("Source")) || line->text.startsWith(QLatin1String("Note")))
            notes.append(line);
    }
    if (!notes.isEmpty()) {
        double top = topOf(*notes.first()->box);
        for (const Line* note : notes)
            top = std::max(top, topOf(*note->box));
        double lowest = std::numeric_limits<double>::max();
        for (const Line* note : notes) {
            // Notes within 44 points of the highest belong together: with tops at 300, 288 and 150
            // the first two count, and the third is left to something further down.
            if (topOf(*note->box) > top - 44)
                lowest = std::min(lowest, bottomOf(*note->box));
        }
        bottom = lowest - 11;
    } else {
        QList<const Line*> body;
        for (const Line* line : inside) {
            const QRectF& b = *line->box;
            // Body text is long lines that start at the caption's left edge, well below it. Three
            // are needed, so that one long label inside the figure does not cut it short.
            if (characterCount(line->text) > 45 && b.width() > 150 && std::abs(b.left() - cap.left()) <= 8
                && topOf(b) < bottomOf(cap) - 60)
                body.append(line);
        }
        if (body.size() >= 3) {
            double highest = topOf(*body.first()->box);
            for (const Line* line : body)
                highest = std::max(highest, topOf(*line->box));
            bottom = highest + 8;
        }
    }
    const double height = std::min(topOf(cap) + 12, topOf(bounds)) - bottom;
    const double width = right - left;
    // Anything smaller is taken for a failed estimate, negative sizes included.
    if (width > 140 && height > 110)
        return QRectF(left, bottom, width, height);
    return std::nullopt;
}

// Aims at a picture 1700 pixels wide but enlarges no more than 3.4 times, which is reached at 500
// points: a width of 612 gives about 2.78. The first test also keeps zero from being divided by.
double figureScale(double referenceWidth)
{
    if (referenceWidth <= 1 || 1700.0 / referenceWidth > 3.4)
        return 3.4;
    return 1700.0 / referenceWidth;
}

double cappedFigureScale(double width, double height)
{
    const double scale = figureScale(width);
    const double area = std::max(width, 0.0) * std::max(height, 0.0);
    if (area <= 0 || scale * scale * area <= kMostFigurePixels)
        return scale;
    // Pixels grow with the square of the scale, so this root gives a picture of just the permitted
    // area.
    return std::sqrt(kMostFigurePixels / area);
}

// Without a crop the whole page is rendered. Whatever fails, from opening the file to writing the
// JPEG, gives nullopt.
std::optional<QByteArray> renderFigureCrop(const QString& file, int page, const std::optional<QRectF>& crop)
{
    const std::unique_ptr<PDFEngine> engine = PDFEngine::open(file);
    if (!engine || engine->locked() || page < 0 || page >= engine->pageCount())
        return std::nullopt;
    QRectF bounds = engine->cropBox(page);
    if (bounds.isEmpty())
        return std::nullopt;
    // A page turned on its side is rendered as shown: its width is the
    // box's height. Only unturned pages have crops.
    if (!crop && engine->rotation(page) % 180 != 0)
        bounds = bounds.transposed();
    const QRectF area = crop ? *crop : bounds;
    const double scale = cappedFigureScale(area.width(), area.height());
    QImage picture;
    if (crop) {
        // The crop's pixels in the page picture at this scale, whole pixels
        // outward; only they are rendered.
        const double x = scale * (crop->left() - bounds.left());
        // Pixel rows count down from the page's top: with the page's top at 792, the crop's at 700
        // and a scale of 2, the crop starts at row 184.
        const double y = scale * (topOf(bounds) - topOf(*crop));
        const QRect whole(0, 0, int(std::ceil(scale * bounds.width())), int(std::ceil(scale * bounds.height())));
        // A QRect made from two points includes the second one, hence the - 1: a span from 10.4 to
        // 20.2 covers pixels 10 to 20.
        const QRect pixels = QRect(QPoint(int(std::floor(x)), int(std::floor(y))),
                                   QPoint(int(std::ceil(x + scale * crop->width())) - 1,
                                          int(std::ceil(y + scale * crop->height())) - 1))
                                 .intersected(whole);
        if (!pixels.isEmpty())
            picture = engine->render(page, scale, pixels);
    }
    if (picture.isNull()) {
        // The whole page also stands in for a crop that gave no picture. A scale chosen for the
        // smaller crop could exceed the pixel limit on the page, so the lower of the two is used.
        const double pageScale = cappedFigureScale(bounds.width(), bounds.height());
        picture = engine->render(page, crop ? std::min(scale, pageScale) : scale);
    }
    if (picture.isNull())
        return std::nullopt;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(78);
    // JPEG holds no transparency, so the picture is brought to a format without it first.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)) || buffer.data().isEmpty())
        return std::nullopt;
    return buffer.data();
}

} // namespace quillmar::PDFImport
