#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar {

// Two kinds of white space run through the product's text rules:
// - blanks, "spaces and tabs": the tab and the space separators of every
//   kind (U+0020, the no-break space, the thin space and the rest), the
//   horizontal white space. Trimming blanks never touches a line break, so a
//   stray carriage return or a line feed stays visible.
// - white space with line breaks: blanks plus line feeds, carriage returns
//   and the other breaks (QChar::isSpace); QString::trimmed removes exactly
//   those.
bool isBlank(QChar c);
QStringView trimBlanks(QStringView text);

// The first `count` characters as the user sees them (grapheme clusters: a
// letter with its accents, an emoji sequence); the whole text when it holds
// no more. Costs a walk over the head of the text only, however long it is.
QStringView firstCharacters(QStringView text, qsizetype count);

// Characters as the user sees them (grapheme clusters).
qsizetype graphemeCount(QStringView text);

// The last character as the user sees it; none for an empty text.
std::optional<QString> lastCharacter(const QString& text);

} // namespace quillmar
