#pragma once

// Tables a page sets without rules to tell them: rows of short cells whose
// columns line up from one row to the next.

#include "imports/pdf/pdf_engine.h"

#include <QList>

namespace quillmar::PDFImport {

// Each word's column in a table of the page, counted from 0 at the left, or
// -1 for a word of no table. A table is three rows or more, one under the
// other, each of three cells or more parted by more than a line's height
// of space; every cell holds a few words and stands under one column, the
// columns being the spans across that no cell of another column crosses.
// Prose, however wide its spaces, lines up no columns so. Upright pages only.
QList<int> tableColumns(const QList<PDFWord>& words);

} // namespace quillmar::PDFImport
