#pragma once

// What a person typed into a field and has not yet confirmed, written down
// as it is typed, one small file a field in the app's data folder: whatever
// ends Quillmar (a quit, a kill, a crash), the next start puts it back where
// it was typed. Written down only: it does what the field does once the
// person confirms it there.

#include <QString>

namespace quillmar {

// The fields whose typing is kept.
enum class TypedField {
    link,    // the add-link row of the main window
    tag,     // the Tags sheet's field, for an article
    title,   // the "Rename" alert's field, for an article
    address, // the Follows window's address
};

struct TypedText {
    QString article; // the article's id, for a field about one; empty for the others
    QString text;    // as typed; empty for none
    bool operator==(const TypedText&) const = default;
};

namespace typedText {

// The field's file. The add-link row's holds the text alone, in UTF-8, as
// its first versions wrote it; the others a JSON object with the text, and
// the article's id for a field about one.
QString path(TypedField field);
// Writes it down; one without text, or without the article its field is
// about, removes the file. True when the file holds what was asked.
bool keep(TypedField field, const TypedText& typed);
// What is written down; nothing (no text) for none, and for a file that is
// not whole (cut short, changed by hand, unreadable).
TypedText read(TypedField field);

} // namespace typedText

} // namespace quillmar
