#pragma once

#include <QString>

namespace quillmar {

// Diagnostics are single lines "area: text" on standard error (which the
// desktop session passes to the journal). Areas are lower case: "library",
// "voice", "follows", "reader".
void logLine(const QString& area, const QString& text);

} // namespace quillmar
