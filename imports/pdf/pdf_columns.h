#pragma once

// The order a page's words are read in where a gutter divides it: two
// columns down the whole page, or columns and boxes beside the text over a
// stretch of it.

#include "imports/pdf/pdf_engine.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace quillmar::PDFImport {

// How much of the thinner of two spans across the lines the other covers.
double overlapShare(const QRectF& a, const QRectF& b, int rotation);

// A page's words in reading order, each marked where it stands in a box
// set beside the text.
struct ReadWords {
    QList<PDFWord> words;
    QList<bool> aside;
};

// Two columns read in the engine's order can come right column first, or a
// row of both as one line. Where a gutter no word crosses runs down the page
// between text on both sides, the words are read column by column, left to
// right: what crosses it above the columns first (a heading, a running
// head), what crosses it below them last (notes, a page number). Nothing
// where no such gutter runs down the page.
// A box framed inside a column, beside a paragraph that runs short of it,
// is read after the lines beside it, its words marked as set aside.
std::optional<ReadWords> inColumns(const QList<PDFWord>& words, const QRectF& crop);

// A box beside the text that reaches a page's foot, on the right of the
// gutter at `gutter`, its lines starting at `edge`: it may go on at the
// top of the next page.
struct BoxEdge {
    double gutter = 0;
    double edge = 0;
};

// Columns and boxes that a gutter divides over a stretch of a page only (a
// side box or a pull quote beside the text, a passage set in two columns):
// a band no word crosses, wider than the words' spaces however narrow, runs
// down a stretch of the page's rows with lines on both sides, and the lines
// on its right start at one edge (the spaces that line up down a justified
// paragraph do not). The stretch is read side by side, left column first;
// beside a box much narrower than the text, the text first and then the
// box, its words marked as set aside. `carry` comes with a box that reached
// the foot of the page before and goes with one that reaches this page's.
ReadWords inBoxes(const QList<PDFWord>& words, const QRectF& crop, std::optional<BoxEdge>& carry);

} // namespace quillmar::PDFImport
