#pragma once

// The lines every stage of the PDF reading works on, page after page.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/text.h"

namespace quillmar::PDFImport {

// Characters as the user sees them. Most lines of a PDF are Latin text and
// punctuation, where every code unit is one character; finding grapheme
// boundaries for them took most of the layout stages' time.
inline qsizetype characterCount(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool single = (u >= 0x20 && u < 0x300) || (u >= 0x2000 && u < 0x2070);
        if (!single)
            return graphemeCount(text);
    }
    return text.size();
}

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
    // An empty line that stands for a wide gap between two lines of the page
    // rather than for a line of its own. A gap beside a running header or a
    // page number belongs to that line and goes with it.
    bool gap = false;
    // A note set in small type at the page's foot: it is written after the
    // paragraph it interrupts, which runs on past it.
    bool footnote = false;
    // A footnote's line that goes on with the note before it, though it may
    // begin with a number (a wrapped line, or the rest of a note carried
    // over from the page before).
    bool noteGoesOn = false;
    // Set in from its column's left edge after a line of the text set
    // otherwise: the first line of a paragraph.
    bool indented = false;
    // On a page set flush left (a browser's print): a hyphen at the line's
    // end is the word's own, not one the typesetter broke it with.
    bool flushLeft = false;
    // Set in a box beside the text (a side box, a pull quote): read after
    // the lines it stands beside, and written after the paragraph it
    // interrupts, which runs on past it.
    bool aside = false;
    // Points from the line's start to its second word's: the room its first
    // word took with the blank after it. 0 when unknown (a line of one word).
    double lead = 0;
    // Printed at the same place on every page of a document too short to
    // tell a running line from the text by its coming back: it stays, in a
    // block of its own, written after the paragraph it interrupts, which
    // runs on past it.
    bool repeated = false;
    // A row of a table: its cells, one a column from the table's first on
    // (a column the row leaves empty holds an empty cell). Empty for a line
    // of no table.
    QStringList cells;

    bool operator==(const Line&) const = default;
};

// Entry i holds page i's lines in reading order.
using Pages = QList<QList<Line>>;

} // namespace quillmar::PDFImport
