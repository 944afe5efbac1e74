#pragma once

#include "list/row_text.h"
#include "list/views/row_look.h"
#include "store/article.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

class QPainter;

namespace quillmar {

// One saved article in the list: its title, then the synced-folder note or
// a snippet or the excerpt, then the marks line (ring, star, audio, file
// mark, details). The list section fills it; the painter only draws.
struct ArticleRow {
    double listScale = 1.0;
    const Article* article = nullptr; // outlives the row
    ArticleRowForm form;
    std::optional<QString> snippet;
    bool hasAudio = false;
    double wordsPerMinute = 0; // as stored
    QDateTime now;
    // The selection fill's strength while it fades in or out (0 to 1); none
    // means at rest, full when selected.
    std::optional<double> selectionAmount;
    // The ring while it moves to a new reading (its fill, and how far its
    // check mark has come in, 0 to 1); none at rest.
    std::optional<std::pair<double, double>> ringMotion;
};

class ArticleRowPainter {
public:
    // The row's height at `width`: the title always gets the lines it needs
    // up to its limit.
    static int height(const ArticleRow& row, int width);
    static void paint(QPainter& painter, const QRect& rect, const ArticleRow& row, const RowLook& look);
};

} // namespace quillmar
