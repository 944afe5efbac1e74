#pragma once

// A small library folder that shows every kind of row: read, part-read,
// starred, tagged, with a note, a PDF, an article still arriving, follow
// arrivals (so the list shows its runs). Nothing in it points at the
// network: no remote pictures, no follows to check.

#include <QString>

namespace quillmar::screenshots {

// Writes the fixture into `folder` (made if needed). The id of the article
// to show in the reader comes back.
QString writeFixtureLibrary(const QString& folder);

} // namespace quillmar::screenshots
