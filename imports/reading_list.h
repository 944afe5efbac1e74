#pragma once

// Safari's Reading List inside its bookmarks property list.

#include "imports/import_item.h"

#include <QByteArray>
#include <QList>

#include <plist/plist.h>

namespace quillmar {

// Appends the items of every node titled "com.apple.ReadingList" at or
// below this dictionary node, in document order. `depth` counts the
// dictionaries above the node; the walk stops at the property-list depth
// limit.
void readingListItems(plist_t node, QList<ImportItem>& items, int depth = 1);

// The Reading List of a binary or XML property list; empty when the bytes
// fail the safety checks, do not parse, or have no dictionary at the root.
QList<ImportItem> readingListFromBytes(const QByteArray& bytes);

} // namespace quillmar
