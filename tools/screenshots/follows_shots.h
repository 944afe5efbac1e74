#pragma once

#include <QString>

namespace quillmar::screenshots {

// The Follows window (its lists, a paper open, the suggestions opened), the
// section menu and the latest-items popup, light and dark, paper and open,
// over a library of their own and with no network. Answers the number of
// pictures that failed.
int takeFollowShots(const QString& output);

} // namespace quillmar::screenshots
