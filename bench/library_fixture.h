#pragma once

#include "store/article.h"

#include <QString>
#include <QStringList>

namespace quillmar::bench {

// A library folder of article files as a real one looks: bodies of 1 to 30 KB
// of Markdown in several languages, highlights, tags, some read, archived or
// starred. Made once per process for each size, in a temporary folder that
// lives until the process ends, and shared by every benchmark that asks.
struct LibraryFixture {
    QString folder;
    QStringList names;    // "<id>.md", in the order they were written
    qint64 totalBytes = 0;
};

const LibraryFixture& libraryFixture(int count = 10000);

// The article written as file `index` (the same for every process).
Article fixtureArticle(int index);

} // namespace quillmar::bench
