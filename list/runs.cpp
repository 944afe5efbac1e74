/*
 * Picks and orders the articles of the reading runs, words their headers, and keeps the two stored
 * values behind them. noteRecentlyOpened writes the list of opened ids that carryOnArticles later
 * uses as its sort key. rememberListSeen moves the stored time into one process-wide value, which
 * previousListSeen returns; followRunLine takes its cut-off as a parameter instead of reading that
 * value. The article lists returned hold the same pointers as those passed in, so the articles
 * must outlive them.
 */
#include "list/runs.h"

#include "platform/clock.h"
#include "platform/defaults.h"
#include "store/source_name.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace quillmar {
namespace {

const QString kRecentlyOpened = QStringLiteral("recentlyOpened");
const QString kListSeenAt = QStringLiteral("listSeenAt");
constexpr qsizetype kRecentlyOpenedLimit = 30;
constexpr qint64 kSameStartSeconds = 60;

// The distant future: later than any real date, so nothing counts as new.
QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

// Made on first use and returned by reference, so rememberListSeen and the test reset write to the
// very value previousListSeen reads.
QDateTime& listSeenValue()
{
    static QDateTime value = distantFuture();
    return value;
}

} // namespace

bool carriesOn(const Article& article)
{
    // Both bounds are exclusive: progress of exactly 0.02 or 0.95 does not count.
    return !article.readAt && !article.archivedAt && article.progress > 0.02
        && article.progress < 0.95;
}

ArticleRefs carryOnArticles(const ArticleRefs& articles, const QStringList& opened)
{
    ArticleRefs started;
    for (const Article* article : articles) {
        if (carriesOn(*article))
            started.append(article);
    }
    if (started.isEmpty())
        return started;

    QHash<QString, qsizetype> position;
    // Runs backwards so that the earliest place of a repeated id is inserted last and wins: for
    // "a", "b", "a" the place of "a" is 0.
    for (qsizetype i = opened.size() - 1; i >= 0; --i)
        position.insert(opened.at(i), i);
    // Larger than any real place, so articles missing from `opened` sort after all opened ones and
    // tie with each other, which leaves the saved date to decide.
    constexpr qsizetype unopened = std::numeric_limits<qsizetype>::max();
    std::stable_sort(started.begin(), started.end(), [&](const Article* a, const Article* b) {
        const qsizetype pa = position.value(a->id, unopened);
        const qsizetype pb = position.value(b->id, unopened);
        if (pa == pb)
            return a->savedAt > b->savedAt;
        return pa < pb;
    });
    // Cut only after sorting; cutting earlier would keep the first three in list order instead of
    // the most recently opened.
    if (started.size() > 3)
        started.resize(3);
    return started;
}

ArticleRefs carryOnArticles(const ArticleRefs& articles)
{
    // The stored list is read only once a started article is there to sort.
    const bool anyStarted = std::any_of(articles.begin(), articles.end(),
                                        [](const Article* a) { return carriesOn(*a); });
    return anyStarted ? carryOnArticles(articles, recentlyOpened()) : ArticleRefs{};
}

ArticleRefs heldCarryArticles(const ArticleRefs& articles, const QStringList& ids)
{
    ArticleRefs held;
    if (ids.isEmpty())
        return held;
    // One read to its end or put away while held leaves at once.
    for (const Article* article : articles) {
        if (ids.contains(article->id) && carriesOn(*article))
            held.append(article);
    }
    // The filter above let in only articles whose id is in `ids`, so indexOf cannot return -1
    // here.
    std::stable_sort(held.begin(), held.end(),
                     [&](const Article* a, const Article* b) { return ids.indexOf(a->id) < ids.indexOf(b->id); });
    return held;
}

QStringList recentlyOpened()
{
    return Defaults::shared().stringList(kRecentlyOpened);
}

void noteRecentlyOpened(const std::optional<QString>& id)
{
    if (!id || id->startsWith(u"preview-"))
        return;
    QStringList opened = recentlyOpened();
    // Removing the id before prepending keeps it in the list once: opening "c" in "a", "b", "c"
    // gives "c", "a", "b". The limit then drops ids from the old end.
    opened.removeAll(*id);
    opened.prepend(*id);
    if (opened.size() > kRecentlyOpenedLimit)
        opened.resize(kRecentlyOpenedLimit);
    Defaults::shared().setValue(kRecentlyOpened, opened);
}

QDateTime previousListSeen()
{
    return listSeenValue();
}

void rememberListSeen()
{
    const QVariant stored = Defaults::shared().value(kListSeenAt);
    std::optional<QDateTime> seen;
    // A value of another type or an invalid date is treated as if nothing had been stored.
    if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
        seen = stored.toDateTime();
    const QDateTime now = Clock::now();
    // A stored date in the future also counts as "just now".
    if (seen && seen->secsTo(now) <= kSameStartSeconds)
        return;
    // With nothing stored, the cut-off is now, so articles already saved do not show up as new on
    // a first start.
    listSeenValue() = seen.value_or(now);
    Defaults::shared().setValue(kListSeenAt, now);
}

void resetPreviousListSeenForTesting()
{
    listSeenValue() = distantFuture();
}

QStringList commaItems(const QString& list)
{
    return list.split(u',', Qt::SkipEmptyParts);
}

QString toggledCommaItem(const QString& item, const QString& list)
{
    QStringList items = commaItems(list);
    // removeOne reports whether it found the item, so one call both tests and removes. Joining the
    // split items also tidies the list: toggling "c" in "a,,b" gives "a,b,c".
    if (!items.removeOne(item))
        items.append(item);
    return items.join(u',');
}

QString durationText(int minutes)
{
    // 59 gives "59 min", 60 gives "1 h" and 95 gives "1 h 35 min".
    if (minutes <= 59)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

std::optional<QString> runSummaryLine(const ArticleRefs& articles, double wordsPerMinute)
{
    if (articles.isEmpty())
        return std::nullopt;
    const Article& first = *articles.first();
    const int minutes = first.minutesLeft(wordsPerMinute).value_or(first.readingMinutes(wordsPerMinute));
    return first.title + QStringLiteral(" · ") + durationText(minutes);
}

FollowRunHeader followRunLine(const ArticleRefs& articles, const QDateTime& listSeen,
                              double wordsPerMinute)
{
    FollowRunHeader header;
    header.count = QString::number(articles.size());
    qsizetype fresh = 0;
    QStringList names;
    QSet<QString> named;
    for (const Article* article : articles) {
        // An article saved exactly at `listSeen` counts as seen. With the far-future value every
        // article is skipped and the summary line is used.
        if (article->savedAt <= listSeen)
            continue;
        ++fresh;
        const QString name = sourceName(*article);
        // The set answers the lookup while the list keeps the order of first appearance: arrivals
        // from A, B and A give "3 new" and "A, B".
        if (!named.contains(name)) {
            named.insert(name);
            names.append(name);
        }
    }
    if (fresh > 0) {
        header.fresh = QString::number(fresh) + QStringLiteral(" new");
        header.line = names.join(QStringLiteral(", "));
    } else {
        // An empty run ends up here with count "0" and no line.
        header.line = runSummaryLine(articles, wordsPerMinute);
    }
    return header;
}

} // namespace quillmar
