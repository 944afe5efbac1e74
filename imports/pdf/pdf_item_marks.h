#pragma once

// A list's marks: bullets drawn in a font of pictures, and marks the engine
// gives apart from their item's words.

#include "imports/pdf/pdf_engine.h"
#include "imports/pdf/pdf_line.h"

#include <QList>
#include <QString>

namespace quillmar::PDFImport {

// A word that stands for a list's bullet: one letter of a font of pictures,
// or a character of the Private Use Area, where fonts of marks put them.
bool isBulletGlyph(const PDFWord& word);

// A list's mark: a bullet, a dash or an item's number.
bool isItemMark(const QString& text);

// A list's mark the engine gives as a line of its own, apart from its
// item's words (set on another baseline, or drawn before or after them),
// goes to the start of the line it stands beside: the nearest one on its
// right whose height holds the mark's middle.
void attachItemMarks(QList<Line>& lines);

} // namespace quillmar::PDFImport
