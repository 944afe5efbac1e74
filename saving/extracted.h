#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/result.h"

namespace quillmar {

// What the extraction script hands back for one page. Only `markdown` is
// required; every other field is absent when the page did not say.
struct Extracted {
    std::optional<QString> title;
    std::optional<QString> byline;
    std::optional<QString> excerpt;
    std::optional<QString> siteName;
    std::optional<QString> lang;
    std::optional<QString> publishedTime; // read with the header date parser by callers
    std::optional<qint64> length;         // carried, never used: callers count words
    QString markdown;
    std::optional<QString> url;           // absolute when present
    std::optional<QString> error;         // present (even empty) means the page script failed

    bool operator==(const Extracted&) const = default;
};

// A failed extraction, in the words the user sees.
struct ExtractError {
    QString message;

    bool operator==(const ExtractError&) const = default;
};

using ExtractResult = Result<Extracted, ExtractError>;

// A field of the record as the library takes it: trimmed of white space and
// line breaks, and none when absent or nothing is left.
std::optional<QString> trimmedText(const std::optional<QString>& text);

// Reads the script's JSON text. Keys the record does not name are ignored and
// null counts as absent; a missing `markdown` or a value of the wrong type for
// any key makes the text unreadable (no value).
std::optional<Extracted> decodeExtracted(const QByteArray& json);

// The record as a JSON object text, absent fields left out (for the probe).
QByteArray encodeExtracted(const Extracted& extracted);

// The key of the object that the guarded extraction script answers when the
// page scripts failed to evaluate; it holds the error's text.
inline constexpr char EvaluationErrorKey[] = "quillmarEvaluationError";

// Turns the raw answer of the extraction script into the extraction's result:
// a failed evaluation is a page that could not be read, with the reason; any
// other non-string answer is an empty page; an unreadable text is an
// unreadable article; and a record carrying `error` fails with that text.
ExtractResult resultFromScriptAnswer(const QVariant& answer);

} // namespace quillmar
