/*
 * Joins the queue's ids with the library's articles and derives the rows, summary, playing block,
 * toggle and list height from that one pass. Each row carries its index in the queue's ids, and
 * reorderQueue later checks that index against the queue it is given before writing through it.
 * Nothing is kept between calls, so a drag is applied to the rows the caller hands back.
 */
#include "listening/queue_rules.h"

#include "listening/state/listen_queue.h"
#include "store/source_name.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quillmar {
namespace {

QString minutesText(double seconds)
{
    return QString::number(roundedMinutes(seconds));
}

} // namespace

QString queueRowMeta(const QString& source, std::optional<double> seconds, bool hasAudio, bool failed)
{
    // A length of 0 still counts as known: the test is on the optional, not on its value.
    if (seconds)
        return source + QStringLiteral(" · ") + minutesText(*seconds) + QStringLiteral(" min");
    if (hasAudio)
        return source;
    if (failed)
        return source + QStringLiteral(" · no audio");
    return source + QStringLiteral(" · preparing audio");
}

QString nowPlayingLine(const QString& source, double elapsed, double total)
{
    return source + QStringLiteral(" · ") + minutesText(elapsed) + QStringLiteral(" of ") + minutesText(total)
           + QStringLiteral(" min");
}

double scrubberFill(double elapsed, double total)
{
    // Written as a negation so that a NaN total fails too; a NaN elapsed would otherwise pass
    // through the clamp unchanged. With 90 of 360 seconds the fill is 0.25, and a negative elapsed
    // gives 0.
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(elapsed))
        return 0;
    return std::clamp(elapsed / total, 0.0, 1.0);
}

int queueListEstimate(const QList<QueueRowShown>& rows)
{
    // A 20-character title and a 45-character one with a failure give 8 + 48 + 68 + 52 = 176.
    int height = 8;
    for (const QueueRowShown& row : rows)
        height += (row.title.size() <= 30 ? 48 : 68) + (row.failure.isEmpty() ? 0 : queueRowFailureHeight);
    return height;
}

QueueShown showQueue(const QueueInputs& in)
{
    QueueShown shown;
    // The first article of each queued id; ids without one are left out.
    QHash<QString, const Article*> byId;
    const QSet<QString> queuedIds(in.ids.cbegin(), in.ids.cend());
    for (const Article& article : in.articles) {
        if (queuedIds.contains(article.id) && !byId.contains(article.id))
            byId.insert(article.id, &article);
    }
    // Only ids of library articles name a file to open; each is asked once
    // for the summary and its row together.
    QHash<QString, std::optional<double>> durations;
    // An unknown length is remembered as well, so a file that gave none is not asked again during
    // this call.
    const auto duration = [&](const QString& id) -> std::optional<double> {
        if (!byId.contains(id) || !in.duration)
            return std::nullopt;
        if (const auto known = durations.constFind(id); known != durations.cend())
            return *known;
        return *durations.insert(id, in.duration(id));
    };

    if (in.queuePlaying)
        shown.playing = in.speakerArticle;
    // Runs parallel to shown.queued: places[k] is where queued[k] stands in in.ids. If the middle
    // one of three ids has no article, the places are 0 and 2.
    QList<qsizetype> places;
    for (qsizetype i = 0; i < in.ids.size(); ++i) {
        if (const Article* article = byId.value(in.ids[i])) {
            shown.queued.append(*article);
            places.append(i);
        }
    }
    // The header's summary shows while there are articles to list; it
    // counts every queued id, as the queue's own summary does.
    if (!shown.queued.isEmpty()) {
        double seconds = 0;
        // An id without an article adds 0 seconds but still counts in the number; an id queued
        // twice adds its length twice.
        for (const QString& id : in.ids)
            seconds += duration(id).value_or(0);
        shown.summary = queueSummaryText(in.ids.size(), seconds);
    }

    for (qsizetype k = 0; k < shown.queued.size(); ++k) {
        const Article& article = shown.queued[k];
        // The playing article has its own block above, so it gets no row, though it stays in
        // shown.queued.
        if (shown.playing && shown.playing->id == article.id)
            continue;
        QueueRowShown row;
        row.id = article.id;
        // Counted from the rows made so far, not from k, so the numbers have no gap where the
        // playing article was skipped.
        row.number = int(shown.rows.size()) + 1;
        row.title = article.title;
        const std::optional<double> seconds = duration(article.id);
        const bool hasAudio = in.withAudio.contains(article.id);
        // A failure stands only while the article has no audio to play.
        if (!seconds && !hasAudio)
            row.failure = in.audioFailures.value(article.id);
        row.meta = queueRowMeta(sourceName(article), seconds, hasAudio, !row.failure.isEmpty());
        row.place = places[k];
        shown.rows.append(row);
    }

    if (shown.playing) {
        shown.block = QueueBlock::nowPlaying;
        shown.nowPlaying = nowPlayingLine(sourceName(*shown.playing), in.elapsed, in.total);
        shown.fill = scrubberFill(in.elapsed, in.total);
    } else if (!shown.queued.isEmpty()) {
        shown.block = QueueBlock::playFromTop;
    }

    // When the playing article is the only one queued, there is neither a hint nor a caption.
    if (shown.queued.isEmpty())
        shown.hint = true;
    else if (!shown.rows.isEmpty())
        shown.caption = shown.playing ? QStringLiteral("Up next") : QStringLiteral("In order");

    // No toggle is offered for an article still arriving or for the one playing from the queue.
    if (in.current && !in.current->arriving && !(shown.playing && shown.playing->id == in.current->id)) {
        const bool queued = in.ids.contains(in.current->id);
        shown.toggle = QueueToggle{in.current->id, queued,
                                   queued ? QStringLiteral("Remove the open article") : QStringLiteral("Add the open article"),
                                   queued ? QStringLiteral("minus.circle") : QStringLiteral("plus.circle")};
    }

    const int estimate = queueListEstimate(shown.rows);
    shown.listHeight = std::min(estimate, queueListMaxHeight);
    // Seven short rows need 344 and fit; eight need 392, so the list stays at 360 and scrolls.
    shown.scrolls = estimate >= queueListMaxHeight;
    return shown;
}

QStringList reorderQueue(const QStringList& ids, const QList<QueueRowShown>& rows, const QList<int>& moved, int drop)
{
    // Rows still standing where they were shown; a place is taken once.
    QList<int> valid;
    QSet<qsizetype> places;
    for (int k = 0; k < rows.size(); ++k) {
        const QueueRowShown& row = rows[k];
        if (row.place < 0 || row.place >= ids.size() || ids[row.place] != row.id || places.contains(row.place))
            continue;
        places.insert(row.place);
        valid.append(k);
    }
    // As a set, repeated indexes count once and the order of `moved` has no effect: moved rows
    // keep their order among themselves. Indexes that are not in `valid` are ignored.
    const QSet<int> movedSet(moved.cbegin(), moved.cend());
    QList<int> stay;
    QList<int> go;
    int dropAt = 0; // the place among the staying rows before which the moved ones go
    for (const int k : std::as_const(valid)) {
        if (movedSet.contains(k)) {
            go.append(k);
        } else {
            stay.append(k);
            // `drop` counts all shown rows, but the moved ones are taken out first, so only
            // staying rows above it count. Moving row 0 of four to before row 3 leaves 1, 2, 3
            // with dropAt 2, which gives 1, 2, 0, 3.
            if (k < drop)
                dropAt = int(stay.size());
        }
    }
    if (go.isEmpty())
        return ids;
    QList<int> order = stay;
    for (int i = 0; i < go.size(); ++i)
        order.insert(dropAt + i, go[i]);

    QStringList result = ids;
    // `order` is a rearrangement of `valid`, so each id taken from a place is written back exactly
    // once. In the queue P, a, x, b with only a and b shown, dragging b above a fills places 1 and
    // 3 and gives P, b, x, a.
    for (int i = 0; i < valid.size(); ++i)
        result[rows[valid[i]].place] = rows[order[i]].id;
    return result;
}

} // namespace quillmar
