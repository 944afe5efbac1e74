#pragma once

// The Highlights tab's pieces, also shown under a search's results: the
// heading "In your highlights", an article's section header and one passage
// row. Painters over plain values, sized and drawn by the list.

#include "list/views/row_look.h"

#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace quillmar {

// One highlighted passage behind its marker bar, with its note.
struct HighlightRow {
    double listScale = 1.0;
    QString text;
    bool on = false; // the passage the reader was sent to
    std::optional<QString> note;
    bool hovering = false;
};

class HighlightRowPainter {
public:
    static constexpr int kPassageLines = 7;
    static constexpr int kNoteLines = 4;
    static int height(const HighlightRow& row, int width);
    static void paint(QPainter& painter, const QRect& rect, const HighlightRow& row, const RowLook& look);
};

// An article's header over its passages: the title and "site · n highlights".
// Every section but the first stands under a rule, 10 further down.
struct HighlightSection {
    double listScale = 1.0;
    QString title;
    QString details;
    bool first = true;
};

class HighlightSectionPainter {
public:
    static int height(const HighlightSection& section, int width);
    static void paint(QPainter& painter, const QRect& rect, const HighlightSection& section, const RowLook& look);
};

// "In your highlights", under a search's articles.
class HighlightsHeadingPainter {
public:
    static int height(double listScale);
    static void paint(QPainter& painter, const QRect& rect, double listScale, const RowLook& look);
};

// At most as much of a passage as `maxLines` lines of `width` can show at
// `pixelSize`, so a passage of a megabyte lays out as fast as a short one.
QString visiblePart(const QString& text, double width, double pixelSize, int maxLines);

} // namespace quillmar
