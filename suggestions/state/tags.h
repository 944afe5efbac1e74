#pragma once

// Tag rules that need no Library: counting, and the per-article tags the user
// declined as suggestions (the `declinedTags` setting: article id -> tags).

#include "store/article.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace quillmar {

// One pair per distinct tag with the number of articles carrying it; in no
// particular order.
QList<QPair<QString, int>> tagCounts(const QList<Article>& articles);

// The tags declined for an article; empty when none are stored or the stored
// value is not a list of texts.
QStringList loadDeclinedTags(const QString& id);

// Adds one tag to the article's declined tags (no repeats) and stores them.
void declineTag(const QString& id, const QString& tag);

} // namespace quillmar
