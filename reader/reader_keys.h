#pragma once

#include "reader/reader_command.h"

#include <QString>

#include <optional>

namespace quillmar {

// A key the reader page did not keep for itself. `key` is the unshifted
// character with letters in lower case, or one of the names "Backspace",
// "ArrowLeft", "ArrowRight", "Escape". `single` is the page's word that the key came
// alone (no selection, no repeat); only "o", "a" and "s" consult it.
struct ReaderKey {
    QString key;
    bool shift = false;
    bool ctrl = false;
    bool single = false;
};

// Posted, with no object, for Escape in the page when none of the page's
// own boxes was open: the window closes its search.
inline constexpr const char* readerEscapeNotification = "quillmar.readerEscape";

// What a key asks of the window: a command, the add-link field, Escape's
// closing, or nothing.
struct ReaderKeyAction {
    enum class Kind { nothing, command, saveLink, escape } kind = Kind::nothing;
    ReaderCommand command = ReaderCommand::larger; // meaningful for Kind::command

    static ReaderKeyAction none() { return {}; }
    static ReaderKeyAction of(ReaderCommand command) { return {Kind::command, command}; }
    static ReaderKeyAction addLink() { return {Kind::saveLink, ReaderCommand::larger}; }
    static ReaderKeyAction escape() { return {Kind::escape, ReaderCommand::larger}; }
    bool operator==(const ReaderKeyAction&) const = default;
};

// The reader's key table.
ReaderKeyAction readerKeyAction(const ReaderKey& key);

// Posts what the table asks for: "vorrel.readerCommand" with the boxed
// command, or "vorrel.saveLink" or readerEscapeNotification with no object.
void performReaderKey(const ReaderKey& key);

} // namespace quillmar
