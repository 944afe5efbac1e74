#pragma once

// The lines every stage of the PDF reading works on, page after page.

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace quillmar::PDFImport {

struct Line {
    QString text;      // blanks and tabs trimmed; may be empty (a break between paragraphs)
    double size = 0;   // point size of the first word's font; 0 when none (recognised lines)
    bool bold = false; // the first and the last word are set in bold fonts
    std::optional<int> figure;      // on a caption line: the index of its page
    std::optional<QString> caption; // on a caption line whose figure has a rectangle
    // In PDF points, origin at the bottom left, y up: the crop box's space.
    // None for empty and recognised lines.
    std::optional<QRectF> box;
    int page = 0;

    bool operator==(const Line&) const = default;
};

// Entry i holds page i's lines in reading order.
using Pages = QList<QList<Line>>;

} // namespace quillmar::PDFImport
