#pragma once

// The daily shelf of the fixture library: today's three suggestions in
// daily.json (the second praised) and their previews in the cache folder, so
// the shelf and the reader show them without a page load.

#include <QList>
#include <QUrl>

namespace quillmar::screenshots {

// Writes daily.json into `folder` unless one is there, and a preview for
// every item of the shelf into the cache folder. The addresses of an
// unpraised and of a praised item come back, in that order.
QList<QUrl> writeDailyFixture(const QString& folder);

} // namespace quillmar::screenshots
