#pragma once

#include "store/article.h"

#include <QList>

namespace quillmar {

// The library order: `savedAt`, newest first; articles with equal dates keep
// their order. Nearly every change leaves the list sorted but for one
// element, so this first checks and only then sorts. False when the list
// was in order already: every article kept its position.
bool sortLibraryOrder(QList<Article>& articles);

// The position of the first article with this id, or -1.
qsizetype indexOfId(const QList<Article>& articles, const QString& id);

// Puts `article` in place of the first article with its id, or at the front
// when none has it, then sorts into the library order. True when every
// article kept its position.
bool putInLibraryOrder(QList<Article>& articles, const Article& article);

} // namespace quillmar
