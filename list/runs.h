#pragma once

#include "list/article_refs.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// The three runs of the "Reading" tab, by the ids their fold state uses.
namespace run {
inline const QString carry = QStringLiteral("carry");
inline const QString saved = QStringLiteral("saved");
inline const QString follow = QStringLiteral("follow");
} // namespace run

// Articles the user started and may carry on with: at most three unread,
// unarchived articles between 2 % and 95 % read, the most recently opened
// first (`recentlyOpened`, most recent first), then the newest saved.
ArticleRefs carryOnArticles(const ArticleRefs& articles, const QStringList& recentlyOpened);
// The same with the stored `recentlyOpened`, read only when something was started.
ArticleRefs carryOnArticles(const ArticleRefs& articles);
// Whether the article may carry on: unread, unarchived, between 2 % and 95 % read.
bool carriesOn(const Article& article);
// A carry-on run held as it was: the articles of `ids` that `articles` still
// holds and that still carry on, in the order of `ids`.
ArticleRefs heldCarryArticles(const ArticleRefs& articles, const QStringList& ids);

// The stored `recentlyOpened` list (missing counts as empty).
QStringList recentlyOpened();
// Moves an opened article to the front of `recentlyOpened` (at most 30 kept).
// Daily previews and no selection leave it alone.
void noteRecentlyOpened(const std::optional<QString>& id);

// When the list was seen before this start-up; follow arrivals saved after it
// count as new. Far in the future (so nothing is new) until rememberListSeen
// has set it in this process.
QDateTime previousListSeen();
// Called once by each main window's start-up: moves the stored `listSeenAt`
// into previousListSeen and stores now, unless the stored date is at most 60
// seconds old (a second window or an immediate relaunch), when nothing changes.
void rememberListSeen();
// Tests only: back to the far future of a fresh process.
void resetPreviousListSeenForTesting();

// The comma-separated fold state with `item` removed when present (exact
// match), else appended.
QString toggledCommaItem(const QString& item, const QString& list);
// The items of a comma-separated list, empty items dropped.
QStringList commaItems(const QString& list);

// "45 min", "1 h", "1 h 30 min".
QString durationText(int minutes);

// The second line of a folded run: the first article's title and its time
// left (or its reading time), at `wordsPerMinute`. None for an empty run.
std::optional<QString> runSummaryLine(const ArticleRefs& articles, double wordsPerMinute);

// The Following run's header: its count, the new arrivals ("2 new") and the
// second line (the publications of the new arrivals, else the summary line).
struct FollowRunHeader {
    QString count;
    std::optional<QString> fresh;
    std::optional<QString> line;
};
FollowRunHeader followRunLine(const ArticleRefs& articles, const QDateTime& listSeen,
                              double wordsPerMinute);

} // namespace quillmar
