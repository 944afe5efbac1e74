#pragma once

#include "store/article.h"

#include <QList>

namespace quillmar {

// The list's rules pick and order articles without copying them: they work on
// pointers into the article list they were given, which must outlive the
// answer and stay unchanged. A list of 10,000 articles is recomputed at every
// redraw; copying every article (a dozen shared strings each) on every pass
// cost more than the whole pass.
using ArticleRefs = QList<const Article*>;

// Every article of a list, in its order.
ArticleRefs refsTo(const QList<Article>& articles);

// Copies of the articles, for callers that keep them past the next change.
QList<Article> copiesOf(const ArticleRefs& refs);

// The ids, in order (for logs and tests).
QStringList idsOf(const ArticleRefs& refs);

// True when the article's address is a file kept inside the library itself
// (imported PDFs, notes and books), which the list never groups.
bool isLibraryFile(const Article& article);

} // namespace quillmar
