/*
 * Decides what a publication's header says and offers, without drawing anything or keeping state.
 * One group of functions reads a finished header row for its trailing item, mark, second line and
 * help text; another derives the count and the source from a group's articles. The menu is first
 * built as data by publicationMenu and then turned into titles, and the rest settles drops and the
 * wording of the delete alert.
 */
#include "list/publication_header.h"

namespace quillmar {

HeaderTrailing headerTrailing(const PublicationHeaderRow& header)
{
    // An open header never shows its count, and a folded one never shows "Latest". A folded
    // publication with a count of 0 shows nothing.
    if (header.open)
        return header.source && header.hasLibrary && header.paced ? HeaderTrailing::latest : HeaderTrailing::nothing;
    return header.count >= 1 ? HeaderTrailing::count : HeaderTrailing::nothing;
}

bool showsFollowMark(const PublicationHeaderRow& header)
{
    return header.followMark && header.hasLibrary && header.followed;
}

std::optional<QString> headerSecondLine(const PublicationHeaderRow& header, double wordsPerMinute)
{
    if (header.open || !header.newest)
        return std::nullopt;
    const Article& newest = *header.newest;
    // value_or falls back to the full reading time when there is no remainder to give. A title
    // "Tides" with 7 minutes left reads "Tides · 7 min".
    const int minutes = newest.minutesLeft(wordsPerMinute).value_or(newest.readingMinutes(wordsPerMinute));
    return newest.title + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral(" min");
}

QString headerHelp(const PublicationHeaderRow& header)
{
    return (header.open ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + header.name;
}

int publicationCount(const ArticleRefs& articles, bool countAll)
{
    if (countAll)
        return int(articles.size());
    return int(std::count_if(articles.begin(), articles.end(), [](const Article* a) { return !a->isRead(); }));
}

std::optional<QUrl> publicationWebAddress(const ArticleRefs& articles)
{
    // The empty test must come first, since first() needs an article. The prefix covers both http
    // and https; only the first article is looked at, even if a later one has a web address.
    if (articles.isEmpty() || !articles.first()->url.scheme().startsWith(u"http"))
        return std::nullopt;
    return articles.first()->url;
}

std::optional<QUrl> publicationSource(const ArticleRefs& articles, const std::function<bool(const QUrl&)>& isFast)
{
    const std::optional<QUrl> address = publicationWebAddress(articles);
    // An address means the list is not empty, so first() is valid here. Calling an empty
    // std::function throws, hence the test before the call; without one, no publisher counts as
    // fast.
    if (!address || articles.first()->id == u"welcome" || (isFast && isFast(*address)))
        return std::nullopt;
    return address;
}

PublicationMenu publicationMenu(const QString& name, bool hasSource, bool followed, bool offersSections)
{
    PublicationMenu menu;
    menu.name = name;
    // Left unset without a source, which is different from false: unset leaves the toggle out of
    // the menu, false offers "Follow" with the name, true reads "Following".
    if (hasSource)
        menu.following = followed;
    menu.sections = offersSections;
    return menu;
}

QString followToggleTitle(const PublicationMenu& menu)
{
    return menu.following.value_or(false) ? QStringLiteral("Following") : QStringLiteral("Follow ") + menu.name;
}

QString deletePublicationTitle(const QString& name)
{
    return QStringLiteral("Delete ") + name + QStringLiteral("…");
}

QStringList publicationMenuTitles(const PublicationMenu& menu)
{
    QStringList titles;
    if (menu.following)
        titles.append(followToggleTitle(menu));
    if (menu.sections)
        titles.append(QStringLiteral("[sections]"));
    // The divider needs something above it. With neither toggle nor sections the menu starts at
    // the delete title.
    if (menu.following || menu.sections)
        titles.append(QStringLiteral("-"));
    titles.append(deletePublicationTitle(menu.name));
    titles.append(QStringLiteral("-"));
    titles.append(QStringLiteral("[options]"));
    return titles;
}

std::optional<QString> droppedPublication(const QStringList& items, const QStringList& shownNames)
{
    // The name must match exactly, case included, so other dragged text is refused. Items after
    // the first are ignored.
    if (items.isEmpty() || !shownNames.contains(items.first()))
        return std::nullopt;
    return items.first();
}

std::optional<QString> dropTargetAfter(const std::optional<QString>& target, const QString& header, bool targeted)
{
    if (targeted)
        return header;
    // If B is entered before A is left, the target is already B when A's leave arrives, and B
    // stays.
    return target == header ? std::nullopt : target;
}

QString deletePublicationAlertTitle(const QString& name)
{
    return QStringLiteral("Delete ") + name + u'?';
}

QString deletePublicationAlertMessage(qsizetype count)
{
    // Only a count of 1 takes the singular; 0 reads "0 articles".
    return QStringLiteral("Its ") + QString::number(count) + QStringLiteral(" article") +
           (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(", including archived and starred ones, will go to the Bin.");
}

} // namespace quillmar
