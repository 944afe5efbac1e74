#include "imports/pdf/pdf_figures.h"

#include "imports/pdf/pdf_engine.h"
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
double topOf(const QRectF& r) { return r.y() + r.height(); }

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

// A caption's lines follow each other at most this many times its type's
// size apart.
constexpr double kCaptionStep = 1.35;
// Pieces of a caption's row lie a word's space apart, less than the space
// between two columns.
constexpr double kCaptionSpace = 0.6;

void joinCaption(QString& caption, const QString& text)
{
    if (caption.endsWith(QLatin1Char('-')) && !text.isEmpty() && text.at(0).isLower()) {
        caption.chop(1);
        caption += text;
    } else {
        caption += QLatin1Char(' ') + text;
    }
}

// A line of running text: long and wide, unlike a label or a table's cell.
bool isBodyLine(const Line& line)
{
    return line.box && characterCount(line.text) > 45 && line.box->width() > 150;
}

QRectF unite(const QList<int>& indexes, const QList<Line>& lines)
{
    QRectF area;
    for (int k : indexes)
        area = area.isNull() ? *lines[k].box : area.united(*lines[k].box);
    return area;
}

// How far apart two rectangles are across and down; 0 where they overlap.
double apartAcross(const QRectF& a, const QRectF& b)
{
    return std::max(0.0, std::max(a.left(), b.left()) - std::min(a.right(), b.right()));
}

double apartDown(const QRectF& a, const QRectF& b)
{
    return std::max(0.0, std::max(bottomOf(a), bottomOf(b)) - std::min(topOf(a), topOf(b)));
}

bool pointInside(const QPointF& c, const QRectF& rect)
{
    return c.x() >= rect.left() && c.x() <= rect.right() && c.y() >= bottomOf(rect) && c.y() <= topOf(rect);
}

// Drawings within this of the caption, above or below it, are its figure's.
constexpr double kCaptionReach = 40;
// Patches of one drawing lie at most this far apart.
constexpr double kDrawingReach = 12;
// A label's middle lies at most this far outside its drawing (a tick's
// number under an axis, an axis's name under the numbers).
constexpr double kLabelReach = 8;
// Or its box at most this far from the drawing's or another label's: a
// table's rows, closer to each other than to the text around the table.
constexpr double kLabelGap = 5;
// The rules of a table lie at most this far apart (a row's height or two).
constexpr double kRuleReach = 40;
// Around the figure and its caption in the picture.
constexpr double kFigureMargin = 4;

struct Beside {
    std::optional<QRectF> crop; // none: it would take in the text around it
};

// The drawn figure beside the caption: nothing when no drawing lies right
// above or below it. Both sides are tried; the nearer drawing wins, unless
// another caption lies nearer to it on its far side.
std::optional<Beside> drawingBeside(const QList<Line>& lines, const QList<int>& own, const QRectF& bounds,
                                    const QList<QRectF>& drawings)
{
    const QRectF cap = unite(own, lines);
    struct Piece {
        QRectF box;
        int line = -1; // a label's line; -1 for a drawn patch
    };
    QList<Piece> pieces;
    for (const QRectF& drawn : drawings)
        pieces.append({drawn, -1});
    QList<int> others; // other captions
    for (int k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        if (!line.box || line.text.isEmpty() || own.contains(k))
            continue;
        if (isCaption(line.text))
            others.append(k);
        else if (!isBodyLine(line))
            pieces.append({*line.box, k});
    }

    struct Side {
        QList<qsizetype> members;
        QRectF drawn; // the drawn patches' extent
        double gap = 0;
    };
    std::optional<Side> best;
    for (const bool above : {true, false}) {
        const auto onSide = [&](const QRectF& b) { return above ? bottomOf(b) >= topOf(cap) - 3 : topOf(b) <= bottomOf(cap) + 3; };
        const auto gapTo = [&](const QRectF& b) { return std::max(0.0, above ? bottomOf(b) - topOf(cap) : bottomOf(cap) - topOf(b)); };
        Side side;
        side.gap = std::numeric_limits<double>::max();
        QList<bool> taken(pieces.size(), false);
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            const QRectF& b = pieces[p].box;
            if (pieces[p].line < 0 && onSide(b) && gapTo(b) <= kCaptionReach
                && apartAcross(b, cap.adjusted(-20, 0, 20, 0)) == 0) {
                side.members.append(p);
                side.gap = std::min(side.gap, gapTo(b));
                side.drawn = side.drawn.isNull() ? b : side.drawn.united(b);
                taken[p] = true;
            }
        }
        // The drawing's other patches and its labels, as far as they reach.
        for (bool grew = !side.members.isEmpty(); grew;) {
            grew = false;
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                if (taken[p] || !onSide(pieces[p].box))
                    continue;
                const Piece& piece = pieces[p];
                const bool near = std::any_of(side.members.cbegin(), side.members.cend(), [&](qsizetype m) {
                    const QRectF& member = pieces[m].box;
                    const bool drawn = pieces[m].line < 0;
                    if (piece.line >= 0)
                        return pointInside(piece.box.center(), member.adjusted(-kLabelReach, -kLabelReach, kLabelReach, kLabelReach))
                            || (apartAcross(piece.box, member) <= kLabelGap && apartDown(piece.box, member) <= kLabelGap);
                    // Rules of one table (or the sides of a frame) line up.
                    if (drawn && std::abs(member.left() - piece.box.left()) <= 3 && std::abs(member.right() - piece.box.right()) <= 3
                        && apartDown(member, piece.box) <= kRuleReach)
                        return true;
                    const double reach = drawn ? kDrawingReach : kLabelReach;
                    return apartAcross(piece.box, member) <= reach && apartDown(piece.box, member) <= reach;
                }) || (piece.line >= 0 && !side.drawn.isNull()
                       && pointInside(piece.box.center(), side.drawn.adjusted(-kLabelReach, -kLabelReach, kLabelReach, kLabelReach)));
                if (near) {
                    side.members.append(p);
                    taken[p] = true;
                    grew = true;
                    if (piece.line < 0)
                        side.drawn = side.drawn.isNull() ? piece.box : side.drawn.united(piece.box);
                }
            }
        }
        // A lone rule is no figure.
        if (side.drawn.isNull() || std::max(side.drawn.width(), side.drawn.height()) < 20
            || std::min(side.drawn.width(), side.drawn.height()) < 6)
            continue;
        // A drawing nearer to another caption on its far side is that one's.
        const bool theirs = std::any_of(others.cbegin(), others.cend(), [&](int k) {
            const QRectF& b = *lines[k].box;
            if (apartAcross(b, side.drawn) > 0)
                return false;
            const double gap = above ? bottomOf(b) - topOf(side.drawn) : bottomOf(side.drawn) - topOf(b);
            return gap >= -3 && gap < side.gap;
        });
        if (!theirs && (!best || side.gap < best->gap))
            best = side;
    }
    if (!best)
        return std::nullopt;

    QRectF figure = cap;
    QList<int> inside = own;
    for (qsizetype m : best->members) {
        figure = figure.united(pieces[m].box);
        if (pieces[m].line >= 0)
            inside.append(pieces[m].line);
    }
    const QRectF crop = figure.adjusted(-kFigureMargin, -kFigureMargin, kFigureMargin, kFigureMargin).intersected(bounds);
    // Any other line inside would be lost from the text: no rectangle then.
    for (int k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        if (line.box && !line.text.isEmpty() && !inside.contains(k) && pointInside(line.box->center(), crop))
            return Beside{std::nullopt};
    }
    return Beside{crop};
}

// The rectangle from the text lines alone: from 12 points above the caption
// down to the figure's source note, the body text under it, or the lowest
// text of the page; never past a body line.
std::optional<QRectF> textCrop(const QList<Line>& lines, const QList<int>& own, const QRectF& bounds)
{
    const QRectF cap = *lines[own.first()].box;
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
            if (topOf(*note->box) > top - 44)
                lowest = std::min(lowest, bottomOf(*note->box));
        }
        bottom = lowest - 11;
    } else {
        QList<const Line*> body;
        for (const Line* line : inside) {
            const QRectF& b = *line->box;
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
    // Nor does it take in a line of body text: one under the caption (the
    // figure is above its caption, or has no note under it) ends it, one
    // right over the caption lowers its top.
    double top = std::min(topOf(cap) + 12, topOf(bounds));
    for (const Line* line : text) {
        const QRectF& b = *line->box;
        const bool caption = std::any_of(own.cbegin(), own.cend(), [&](int k) { return &lines[k] == line; });
        if (caption || !isBodyLine(*line) || b.center().x() < left || b.center().x() > right)
            continue;
        if (topOf(b) <= topOf(cap) + 2)
            bottom = std::max(bottom, topOf(b) + 8);
        else if (b.center().y() < top)
            top = std::max(topOf(cap), bottomOf(b));
    }
    const double height = top - bottom;
    const double width = right - left;
    if (width > 140 && height > 110)
        return QRectF(left, bottom, width, height);
    // A small table set between its caption and the text that goes on under
    // it: its cells fill the gap, and the rectangle holds them alone.
    if (width > 140 && height > 24) {
        const QRectF crop(left, bottom, width, height);
        const bool cells = std::any_of(text.cbegin(), text.cend(), [&](const Line* line) {
            return line != &lines[own.first()] && !isBodyLine(*line) && topOf(*line->box) < bottomOf(cap)
                && pointInside(line->box->center(), crop);
        });
        if (cells)
            return crop;
    }
    return std::nullopt;
}

struct FigureArea {
    QRectF crop;
    bool drawn = false; // found from the drawing, not from the text lines
};

std::optional<FigureArea> figureArea(const QList<Line>& lines, int captionIndex, const QRectF& bounds,
                                     const std::optional<QList<QRectF>>& drawings)
{
    const std::optional<QRectF>& capBox = lines.value(captionIndex).box;
    if (!capBox || capBox->width() <= 0)
        return std::nullopt;
    const QList<int> own = captionLines(lines, captionIndex);
    if (drawings) {
        if (const std::optional<Beside> beside = drawingBeside(lines, own, bounds, *drawings)) {
            if (!beside->crop)
                return std::nullopt;
            return FigureArea{*beside->crop, true};
        }
    }
    const std::optional<QRectF> crop = textCrop(lines, own, bounds);
    if (!crop)
        return std::nullopt;
    return FigureArea{*crop, false};
}

// A line in the caption's type that may be one of its lines.
bool mayJoinCaption(const Line& line, const Line& caption)
{
    return line.box && !line.text.isEmpty() && !isCaption(line.text) && std::abs(line.size - caption.size) <= 0.6;
}

// Whether another row in the caption's type is set right under the row, one
// line's step apart: a caption's short line is its last, while a table's
// first row of cells has the others under it.
bool hasRowUnder(const QList<Line>& lines, int row, const Line& caption)
{
    const double size = caption.size > 0 ? caption.size : caption.box ? caption.box->height() : 0;
    const QRectF& b = *lines[row].box;
    for (int k = 0; k < lines.size(); ++k) {
        if (k == row || !mayJoinCaption(lines[k], caption))
            continue;
        const double step = bottomOf(b) - bottomOf(*lines[k].box);
        if (step > 0.3 * size && step <= kCaptionStep * size && apartAcross(b, *lines[k].box) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isCaption(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(Figure|Fig\\.?|Exhibit|Chart|Table)\\s*\\d+\\s*([.:]|$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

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
        const std::optional<FigureArea> area = figureArea(lines, index, frame->cropBox, frame->drawings);
        if (!area)
            continue;
        const std::optional<QRectF> crop = area->crop;
        figures.crops.insert(i, *crop);
        // The caption's further lines inside the rectangle go with it, and,
        // found from the text alone, the line right under it when that is
        // short (a caption broken in two).
        QString text = lines[index].text;
        QList<int> own = captionLines(lines, index);
        if (!area->drawn && own.size() == 1 && index + 1 < lines.size()) {
            const Line& next = lines[index + 1];
            if (!next.text.isEmpty() && characterCount(next.text) <= 139 && hasLetter(next.text)
                && !(next.box && mayJoinCaption(next, lines[index]) && hasRowUnder(lines, index + 1, lines[index])))
                own.append(index + 1);
        }
        for (qsizetype k = 1; k < own.size() && centreInside(lines[own[k]].box, *crop); ++k)
            joinCaption(text, lines[own[k]].text);
        QList<Line> kept;
        kept.reserve(lines.size());
        for (int k = 0; k < lines.size(); ++k) {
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

QList<int> captionLines(const QList<Line>& lines, int captionIndex)
{
    QList<int> own{captionIndex};
    const Line& caption = lines.value(captionIndex);
    if (!caption.box)
        return own;
    const double size = caption.size > 0 ? caption.size : caption.box->height();
    QRectF span = *caption.box;
    // The rest of its row (a caption across two columns is read as two
    // pieces, one with each column) and the rows set right under it in its
    // type, one line's step apart, within its width: the text after a
    // caption is set further away, by the space around the figure or
    // between paragraphs.
    for (bool grew = true; grew;) {
        grew = false;
        for (int k = 0; k < lines.size(); ++k) {
            const Line& line = lines[k];
            if (own.contains(k) || !mayJoinCaption(line, caption))
                continue;
            const QRectF& b = *line.box;
            const bool joins = std::any_of(own.cbegin(), own.cend(), [&](int o) {
                const QRectF& mine = *lines[o].box;
                const double step = bottomOf(mine) - bottomOf(b);
                if (std::abs(step) <= 0.3 * size)
                    return apartAcross(mine, b) <= kCaptionSpace * size;
                // A short row under a line that ends a sentence is not the
                // caption's: a table's first row of cells set close under it.
                // Nor is one with rows set under it (under a caption without
                // a full stop, as LaTeX and pandoc set most).
                const bool cell = b.width() < 0.5 * mine.width() && (lines[o].text.endsWith(u'.') || hasRowUnder(lines, k, caption));
                return step > 0.3 * size && step <= kCaptionStep * size && apartAcross(span, b) == 0 && !cell;
            });
            if (joins) {
                own.append(k);
                span |= b;
                grew = true;
            }
        }
    }
    // In reading order: row by row, each from the left.
    std::sort(own.begin() + 1, own.end(), [&](int a, int b) {
        const QRectF& x = *lines[a].box;
        const QRectF& y = *lines[b].box;
        if (std::abs(bottomOf(x) - bottomOf(y)) > 0.3 * size)
            return bottomOf(x) > bottomOf(y);
        return x.left() < y.left();
    });
    return own;
}

std::optional<QRectF> figureCrop(const QList<Line>& lines, int captionIndex, const QRectF& bounds,
                                 const std::optional<QList<QRectF>>& drawings)
{
    const std::optional<FigureArea> area = figureArea(lines, captionIndex, bounds, drawings);
    return area ? std::optional<QRectF>(area->crop) : std::nullopt;
}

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
    return std::sqrt(kMostFigurePixels / area);
}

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
        const double y = scale * (topOf(bounds) - topOf(*crop));
        const QRect whole(0, 0, int(std::ceil(scale * bounds.width())), int(std::ceil(scale * bounds.height())));
        const QRect pixels = QRect(QPoint(int(std::floor(x)), int(std::floor(y))),
                                   QPoint(int(std::ceil(x + scale * crop->width())) - 1,
                                          int(std::ceil(y + scale * crop->height())) - 1))
                                 .intersected(whole);
        if (!pixels.isEmpty())
            picture = engine->render(page, scale, pixels);
    }
    if (picture.isNull()) {
        const double pageScale = cappedFigureScale(bounds.width(), bounds.height());
        picture = engine->render(page, crop ? std::min(scale, pageScale) : scale);
    }
    if (picture.isNull())
        return std::nullopt;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(78);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)) || buffer.data().isEmpty())
        return std::nullopt;
    return buffer.data();
}

} // namespace quillmar::PDFImport
