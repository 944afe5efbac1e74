#pragma once

// The keyboard shortcuts as people read them, for the shortcuts window. Text
// only: the menus and the key handling define the keys themselves; the rows
// that name a menu's keys write them as the menus show them.

#include <QList>
#include <QString>

namespace quillmar {

struct ShortcutRow {
    QString keys; // two keys or combinations are separated by two spaces
    QString description;
};

struct ShortcutGroup {
    QString title;
    QList<ShortcutRow> rows;
};

// The five groups in order; group titles are unique, and keys within a group.
const QList<ShortcutGroup>& keyboardShortcutGroups();

// Under the last group.
QString shortcutsFootnote();

// A key sequence in the menus' portable form ("Ctrl+Shift+O") as the menus
// show it on this desktop.
QString shortcutKeyText(const char* portable);

} // namespace quillmar
