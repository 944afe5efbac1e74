/*
 * Derives what a list row shows, from an article and its row form or from a failed save. The
 * functions keep no state between calls; even the current time is passed in. detailsText builds on
 * rowSiteText and relativeDateText, while the name line and the buttons of a failed save both
 * branch on isFileSave, so they agree on what counts as a file.
 */
#include "list/row_text.h"

#include "list/article_refs.h"
#include "list/relative_date.h"

namespace quillmar {

namespace {

const QString separator = QStringLiteral(" · ");

} // namespace

QString rowSiteText(const Article& article)
{
    // An empty site counts as missing, so the host stands in for it.
    if (article.site && !article.site->isEmpty())
        return *article.site;
    QString host = article.url.host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString detailsText(const Article& article, const ArticleRowForm& form, double wordsPerMinute,
                    const QDateTime& now)
{
    const QString site = rowSiteText(article);
    const std::optional<int> left = article.minutesLeft(wordsPerMinute);
    const QString reading = QString::number(article.readingMinutes(wordsPerMinute)) + QStringLiteral(" min");
    QString text;
    // This test comes first, so a compact archived row still shows its time left when there is
    // one; without it, such a row shows the site alone.
    if (form.compact && left)
        text = site + separator + QString::number(*left) + QStringLiteral(" min left");
    else if (form.compact)
        text = form.inArchive ? site : site + separator + reading;
    else if (!form.inArchive)
        text = QStringList{site, left ? QString::number(*left) + QStringLiteral(" min left") : reading,
                           relativeDateText(article.savedAt, now)}
                   .join(separator);
    else
        text = site + QStringLiteral(" · archived ") + relativeDateText(article.archivedAt.value_or(article.savedAt), now);

    // The group's header already names the publication.
    if (form.grouped && text.startsWith(site + separator))
        text.remove(0, site.size() + separator.size());
    // Tags are added after the grouped prefix is cut. That cut needs the separator too, so a row
    // holding only the site keeps it.
    if (!form.compact && !article.tags.isEmpty())
        text += separator + article.tags.join(QStringLiteral(", "));
    return text;
}

bool isFadedRow(const Article& article, const ArticleRowForm& form)
{
    return article.isRead() && !form.selected;
}

double rowOpacity(const Article& article, const ArticleRowForm& form)
{
    // A read, unselected row in the Archive gets 1.0 although isFadedRow is still true for it, so
    // the two are not interchangeable.
    return isFadedRow(article, form) && !form.inArchive ? 0.82 : 1.0;
}

QString arrivingText()
{
    return QStringLiteral("Coming from the synced folder");
}

bool showsProgressRing(const Article& article)
{
    return article.isRead() || article.progress > 0.02;
}

RingFill ringFill(double progress, bool read)
{
    // Both conditions are needed: a read article at 0.5 keeps a half arc without the check mark,
    // an unread one at 0.95 stays at 0.95, and a read one at 0.9 is drawn full.
    const bool done = read && progress >= 0.9;
    // A negative progress, or none that reads as a number (NaN), draws no arc.
    const double fraction = done ? 1.0 : (progress > 0 ? qMin(progress, 1.0) : 0.0);
    return {fraction, done};
}

std::optional<QString> librarySymbol(const Article& article)
{
    if (!isLibraryFile(article))
        return std::nullopt;
    // An unset site compares unequal, so it gives "doc.text".
    return article.site == QStringLiteral("Notes") ? QStringLiteral("note.text") : QStringLiteral("doc.text");
}

bool isFileSave(const PendingSave& pending)
{
    return pending.url.isLocalFile();
}

QString pendingNameLine(const PendingSave& pending)
{
    if (isFileSave(pending))
        return pending.url.fileName();
    const QString host = pending.url.host();
    return host.isEmpty() ? pending.url.toString() : host;
}

QList<PendingAction> pendingActions(const PendingSave& pending)
{
    if (isFileSave(pending))
        return {PendingAction::dismiss};
    return {PendingAction::retry, PendingAction::openPage, PendingAction::dismiss};
}

QString pendingActionTitle(PendingAction action)
{
    switch (action) {
    case PendingAction::retry:
        return QStringLiteral("Try again");
    case PendingAction::openPage:
        return QStringLiteral("Open the page");
    case PendingAction::dismiss:
        // Leaves the switch for the final return, which also gives every path a value. Without a
        // default label, the compiler can warn about a new action that has no case.
        break;
    }
    return QStringLiteral("Dismiss");
}

} // namespace quillmar
