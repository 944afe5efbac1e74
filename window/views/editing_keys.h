#pragma once

class QLineEdit;

namespace quillmar {

// Makes a text field keep every key it edits with, even where a menu item
// of the window has the same key: Qt lets a window shortcut take
// Ctrl+Backspace from a line edit, which would archive the article instead
// of deleting a word.
void claimEditingKeys(QLineEdit* field);

} // namespace quillmar
