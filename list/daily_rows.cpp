/*
 * Builds the rows of daily suggestions and the texts and marks drawn from them. dailyRowValues
 * joins each item with its saved article, praise, selection and pending save, keeping the items'
 * order; dailyMark and dailyDetails then read only the finished row, so the lookups happen once
 * per row.
 */
#include "list/daily_rows.h"

namespace quillmar {

QList<DailyRowValues> dailyRowValues(const DailyRowInputs& in, const DailyLookups& lookups)
{
    // Holds keys as articleURLKey makes them, since that is what each row is tested with. A
    // missing list counts as empty.
    QSet<QString> praised;
    for (const QString& key : in.praisedURLs.value_or(QStringList()))
        praised.insert(key);
    QList<DailyRowValues> rows;
    rows.reserve(in.items.size());
    for (const DailyRead& item : in.items) {
        DailyRowValues& row = rows.emplace_back();
        row.item = item;
        if (lookups.article)
            row.article = lookups.article(item.url);
        row.praised = praised.contains(articleURLKey(item.url));
        if (in.selection) {
            if (row.article) {
                // A saved article decides the selection alone; the preview is asked for only when
                // there is none.
                row.selected = row.article->id == *in.selection;
            } else if (lookups.preview) {
                const std::optional<Article> preview = lookups.preview(item.url);
                row.selected = preview && preview->id == *in.selection;
            }
        }
        row.saving = std::any_of(in.pending.begin(), in.pending.end(), [&](const PendingSave& save) {
            // A save that failed stays in pending with its error, and must not show as running.
            return save.url == item.url && !save.error;
        });
        row.fetching = in.marks.fetching == item.url;
    }
    return rows;
}

DailyMark dailyMark(const DailyRowValues& row)
{
    if (row.saving || row.fetching)
        return DailyMark::progress;
    // Work under way outranks this. A saved, unread article at progress 0.01 gets the checkmark,
    // at 0.03 the ring.
    if (row.article && (row.article->isRead() || row.article->progress > 0.02))
        return DailyMark::ring;
    if (row.article)
        return DailyMark::checkmark;
    if (row.praised)
        return DailyMark::praised;
    return DailyMark::none;
}

QString dailyDetails(const DailyRowValues& row, double wordsPerMinute)
{
    if (!row.article)
        return row.item.site + (row.item.paywalled ? QStringLiteral(" · Subscription") : QString());
    // When no remaining time is given, the full reading time stands in, without "left".
    if (const std::optional<int> left = row.article->minutesLeft(wordsPerMinute))
        return row.item.site + QStringLiteral(" · ") + QString::number(*left) + QStringLiteral(" min left");
    return row.item.site + QStringLiteral(" · ") + QString::number(row.article->readingMinutes(wordsPerMinute)) +
           QStringLiteral(" min");
}

QStringList dailyMenuTitles(bool praised)
{
    return {QStringLiteral("Save to Reading List"), QStringLiteral("Open in Browser"),
            praised ? QStringLiteral("Take Back Good Choice") : QStringLiteral("Good Choice"),
            QStringLiteral("Not for Me")};
}

} // namespace quillmar
