#pragma once

#include "store/article.h"

#include <QString>

namespace quillmar {

// The name of an article's publication, never empty: "PDFs" for a file kept
// in the library (`quillmar-file:`); else the `site` trimmed of blanks;
// else the host as the address writes it, in its own letter case, without
// one leading lower-case "www."; else "Other". The list, the queue, sharing
// and suggestions all name publications by this one rule.
QString sourceName(const Article& article);

} // namespace quillmar
