#pragma once

#include "store/article.h"

#include <QString>

namespace quillmar {

// The name of an article's publication, never empty: "PDFs" for a file kept
// in the library (`quillmar-file:`); else the `site` trimmed of spaces and
// tabs; else the host without one leading "www."; else "Other". The list, the
// queue, sharing and suggestions all name publications by this one rule.
QString sourceName(const Article& article);

} // namespace quillmar
