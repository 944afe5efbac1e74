#pragma once

// What is typed in the add-link row and not yet submitted, written down as
// it is typed: whatever ends Quillmar (a quit, a kill, a crash), the next
// main window opens the row on it again.

#include <QString>

namespace quillmar::typedLink {

// The file: the text as typed, in UTF-8.
QString path();
// Writes the text down; an empty text removes the file. True when the file
// holds the text.
bool keep(const QString& text);
// What is written down; empty for none.
QString read();

} // namespace quillmar::typedLink
