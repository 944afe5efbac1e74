#pragma once

// What a pasted or dropped item becomes: a book, a note, highlights, a web
// link to save, or nothing. Classifying may read the file (highlight
// exports), so it runs on a worker; only the outcome goes to the window.

#include <QByteArray>
#include <QMimeData>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QList>

#include <functional>
#include <optional>

namespace quillmar {

enum class IntakeKind { book, note, highlights, save, nothing };

struct Intake {
    IntakeKind kind = IntakeKind::nothing;
    QUrl url; // the file for book, note and highlights; the web address to save

    bool operator==(const Intake&) const = default;
};

// A book file by what it holds, for a file whose name does not say: the
// first bytes of a PDF carry "%PDF-" (within its first kilobyte), an EPUB is
// a zip archive whose first entry names its type. `head` is the file's start
// (a kilobyte is enough).
enum class BookContent { pdf, epub, other };
BookContent bookContentOf(const QByteArray& head);

// "book", "note", "highlights", "save", "nothing".
QString intakeName(IntakeKind kind);

// Whether the highlight imports read books of highlights from a file (any
// list, even an empty one). Reads the file: never on the main thread.
using HighlightBooksCheck = std::function<bool(const QString& path)>;
// Finds highlights in no file: for callers that take in no highlight exports.
bool noHighlightBooks(const QString& path);

// A dropped or pasted item is a URL, given as its text (QUrl lower-cases a
// scheme, and "HTTP:" is no web link here) or as raw bytes, or a text, given
// as itself or as bytes that must be UTF-8.
struct DroppedItem {
    enum class Type { url, text } type = Type::text;
    QByteArray data;

    static DroppedItem url(const QString& text) { return {Type::url, text.toUtf8()}; }
    static DroppedItem text(const QString& text) { return {Type::text, text.toUtf8()}; }
    static DroppedItem rawText(const QByteArray& bytes) { return {Type::text, bytes}; }
};

// The items of a paste or a drop, as the list takes them: each address of
// its URL list as written, else its plain text; nothing when it has neither.
QList<DroppedItem> droppedItemsOf(const QMimeData& data);

// A URL: a file by its extension (pdf and epub books, notes, then what the
// highlight imports read); a link written "http" or "https" is saved;
// anything else is nothing.
Intake intakeOfURL(const QString& urlText, const HighlightBooksCheck& highlightBooks);
// A text: one web link (webLinkURL) is saved; anything else is nothing.
Intake intakeOfText(const QString& text);
// Either kind of item; bytes that are not UTF-8 are nothing.
Intake intakeOf(const DroppedItem& item, const HighlightBooksCheck& highlightBooks);

} // namespace quillmar
