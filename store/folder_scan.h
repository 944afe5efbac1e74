#pragma once

#include "store/article.h"

#include <QHash>

namespace quillmar {

// The read cache entry of one article file: a file whose modification date and
// size are unchanged is served from here, neither opened nor parsed.
struct LibraryRead {
    QDateTime changed; // the distant past when the date was not available
    qint64 size = -1;  // -1 when the size was not available
    Article article;
};

using LibraryReadCache = QHash<QString, LibraryRead>; // keyed by file name "<id>.md"

struct FolderScan {
    QList<Article> articles; // placeholders first, then article files, in listing order
    LibraryReadCache cache;
    bool listed = true;      // false when the folder could not be listed at all
};

// Reads every article file of a library folder. Touches nothing but the folder
// and its arguments, so it runs on any thread. Unreadable files and files that
// are no article are skipped and left on disk.
FolderScan scanLibraryFolder(const QString& folder, const LibraryReadCache& cache);

// The date used for a file whose modification date could not be read.
QDateTime distantPast();

} // namespace quillmar
