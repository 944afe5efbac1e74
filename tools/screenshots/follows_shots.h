#pragma once

#include "follows/latest.h"

#include <QList>
#include <QString>

namespace quillmar::screenshots {

// The Follows window (its lists, a paper open, the suggestions opened), the
// section menu and the latest-items popup, light and dark, paper and open,
// over a library of their own and with no network. Answers the number of
// pictures that failed.
int takeFollowShots(const QString& output);

// Latest-items services that answer `items` at once and save nothing: the
// pictures never reach a publisher.
LatestServices latestAnswering(QList<FeedItem> items);

} // namespace quillmar::screenshots
