#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// Every run of white space, line breaks included, becomes one space; then
// blanks are trimmed from both ends. Titles, names and headings read from
// imported files arrive wrapped and indented as their authors typed them.
QString collapseSpaces(const QString& text);

// Whether a character shows nothing where it stands: white space, control
// and format characters (zero-width spaces and joiners, direction marks, the
// soft hyphen) and the other characters a renderer leaves out or draws blank.
bool showsNothing(char32_t c);
// The UTF-8 bytes of the characters of a text that show something: what a
// reader actually gets of it.
qint64 visibleBytes(QStringView text);

// Percent-escapes ("%20") decoded as UTF-8; none when an escape is malformed
// or the bytes it gives are not UTF-8, so the caller keeps the text as written.
std::optional<QString> decodePercentEscapes(const QString& text);

} // namespace quillmar
