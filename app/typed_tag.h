#pragma once

// What is typed in the Tags sheet's field and not yet added, with the article
// it is for, written down as it is typed: whatever ends Quillmar (a kill, a
// crash), the next main window opens the sheet on it again. Written down
// only: it becomes a tag when the person adds it there.

#include <QString>

namespace quillmar {

struct TypedTag {
    QString article; // the article's id
    QString text;    // as typed; empty for none
    bool operator==(const TypedTag&) const = default;
};

namespace typedTag {

// The file: a JSON object with the article's id and the text.
QString path();
// Writes it down; one without text removes the file. True when the file
// holds it.
bool keep(const TypedTag& typed);
// What is written down; one without text for none, and for a file that is
// not whole (cut short, changed by hand, unreadable).
TypedTag read();

} // namespace typedTag

} // namespace quillmar
