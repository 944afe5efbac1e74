#pragma once

#include <QChar>
#include <QStringView>

namespace quillmar {

// Blanks are the tab and the space separators of every kind; trimming them
// never touches a line break, so a stray carriage return stays visible.
bool isBlank(QChar c);
QStringView trimBlanks(QStringView text);

} // namespace quillmar
