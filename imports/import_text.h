#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// Every run of white space, line breaks included, becomes one space; then
// blanks are trimmed from both ends. Titles, names and headings read from
// imported files arrive wrapped and indented as their authors typed them.
QString collapseSpaces(const QString& text);

// Percent-escapes ("%20") decoded as UTF-8; none when an escape is malformed
// or the bytes it gives are not UTF-8, so the caller keeps the text as written.
std::optional<QString> decodePercentEscapes(const QString& text);

} // namespace quillmar
