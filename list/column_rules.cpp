/*
 * Works out the texts and choices shown around the article list. footerText picks a builder by
 * tab, and readingTabText goes through its cases in order, the first that fits giving the text.
 * emptyState and clearNarrowing belong together: the button's title names the narrowing that the
 * next press removes. The fold functions edit a set of lines and write it back sorted, and the
 * highlight functions build the copied text from single passages up to all groups. Apart from
 * clearNarrowing, which changes its arguments, results are returned as new values.
 */
#include "list/column_rules.h"

#include "list/search_text.h"
#include "store/library.h"

#include <algorithm>

namespace quillmar {
namespace {

// Shared by tabNames and currentTabName, so the current name matches its entry in the strip
// exactly.
const QString kReading = QStringLiteral("Reading");
const QString kStarred = QStringLiteral("Starred");
const QString kHighlights = QStringLiteral("Highlights");
const QString kArchive = QStringLiteral("Archive");

// "s" unless the count just written is exactly 1.
QString counted(qsizetype count, const QString& noun)
{
    // The noun brings its own leading space: 1 with " article" gives "1 article", and 0 gives "0
    // articles".
    return QString::number(count) + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Groups that were not supplied count as zero, so callers need no null test of their own.
qsizetype highlightTotal(const QList<HighlightGroup>* groups)
{
    qsizetype total = 0;
    if (groups) {
        for (const HighlightGroup& group : *groups)
            total += group.highlights.size();
    }
    return total;
}

QString highlightsTabText(const FooterInputs& in)
{
    const qsizetype total = highlightTotal(in.groups);
    const qsizetype articles = in.groups ? in.groups->size() : 0;
    // Groups that hold no highlights get the same text as no groups, instead of a count of zero.
    if (articles == 0 || total == 0)
        return QStringLiteral("No highlights yet");
    return counted(total, QStringLiteral(" highlight")) + QStringLiteral(" in ") +
           counted(articles, QStringLiteral(" article"));
}

QString archiveTabText(const FooterInputs& in)
{
    QString text;
    if (in.archived == 0)
        text = QStringLiteral("Nothing archived yet");
    else if (in.archived == 1)
        text = QStringLiteral("1 article archived");
    else
        text = QString::number(in.archived) + QStringLiteral(" articles archived");
    // A keep time of 0 or less adds nothing. One archived article and 30 days give "1 article
    // archived · cleared after 30 days".
    if (in.archiveKeepDays >= 1)
        text += QStringLiteral(" · cleared after %1 days").arg(in.archiveKeepDays);
    return text;
}

QString readingTabText(const FooterInputs& in)
{
    const ListState& state = in.state;
    const std::optional<QString> query = trimmedQuery(state.query);
    const bool narrowed = isNarrowed(state);
    // A search or a tag lists archived articles too, so an archive holding
    // everything is no empty library to them: they count what they show.
    if (in.unarchived == 0 && !query && !state.tagged)
        return QStringLiteral("No articles saved yet");
    // The visible list is counted only when something narrows it or a tag is chosen; otherwise, or
    // when no list was supplied, the footer falls back on toRead.
    const bool showsList = (narrowed || state.tagged) && in.visible;
    const qsizetype k = showsList ? in.visible->size() : in.toRead;
    if (query) {
        const qsizetype h = highlightTotal(in.groups);
        // Either kind of match keeps the count on show: no articles and 3 highlights read "0
        // articles · 3 highlights". While the search is still running, an empty result is not yet
        // reported as final.
        if (k == 0 && h == 0)
            return in.searching ? QStringLiteral("Searching…") : QStringLiteral("Nothing matches");
        QString text = counted(k, QStringLiteral(" article"));
        if (h >= 1)
            text += QStringLiteral(" · ") + counted(h, QStringLiteral(" highlight"));
        return text;
    }
    // Everything read but not archived is no failed search: it counts none.
    if (k == 0 && showsList) {
        // Reached without a query, so with no budget either it is the tag that came up empty.
        if (!state.budget)
            return QStringLiteral("Nothing matches");
        return QStringLiteral("Nothing under %1 minutes").arg(*state.budget);
    }
    if (state.budget) {
        // Narrow columns and compact lists drop the total of minutes: a budget of 10 with 4
        // articles reads "Under 10 min · 4".
        if (in.compactList || in.sidebarWidth < 272)
            return QStringLiteral("Under %1 min · %2").arg(*state.budget).arg(k);
        qint64 minutes = 0;
        // Without a visible list the sum stays 0, as there are no articles to add up.
        if (showsList) {
            for (const Article* article : *in.visible)
                minutes += budgetMinutes(*article, in.wordsPerMinute);
        }
        return QStringLiteral("Under %1 minutes · ").arg(*state.budget) + counted(k, QStringLiteral(" article")) +
               QStringLiteral(" · ") + counted(minutes, QStringLiteral(" min"));
    }
    // Both the pointer and the optional behind it must hold something before the runs are read.
    // With nothing in follow, the plain count below is used.
    if (in.runs && *in.runs && !(*in.runs)->follow.isEmpty()) {
        const Runs& runs = **in.runs;
        qsizetype saved = runs.saved.size();
        qsizetype following = runs.follow.size();
        // Carried articles are in neither size above, so each is added to the side its via names.
        // With 3 saved, 2 following and a carried one of each kind, the text is "4 saved · 3
        // following".
        for (const Article* article : runs.carry) {
            if (article->via == u"follow")
                ++following;
            else
                ++saved;
        }
        return QStringLiteral("%1 saved · %2 following").arg(saved).arg(following);
    }
    // At a width of 369 one article reads "1 to read"; from 370 on it reads "1 article to read".
    if (in.sidebarWidth < 370)
        return QString::number(k) + QStringLiteral(" to read");
    return counted(k, QStringLiteral(" article")) + QStringLiteral(" to read");
}

} // namespace

// ---- Tabs ----

QStringList tabNames(const ListState& state, bool anyStarred, bool anyHighlights)
{
    QStringList names{kReading};
    if (anyStarred || state.showStarred)
        names << kStarred;
    if (anyHighlights || state.showHighlights)
        names << kHighlights;
    names << kArchive;
    return names;
}

// The order of the tests is the precedence: when several are set at once, the first one found
// names the tab, and Reading is what remains when none is.
QString currentTabName(const ListState& state)
{
    if (state.showHighlights)
        return kHighlights;
    if (state.tagged)
        return *state.tagged;
    if (state.showStarred)
        return kStarred;
    if (state.showArchive)
        return kArchive;
    return kReading;
}

QString markedTabName(const ListState& state)
{
    return state.tagged ? QString() : currentTabName(state);
}

// ---- Footer ----

QString footerText(const FooterInputs& in)
{
    const ListState& state = in.state;
    if (state.showHighlights)
        return highlightsTabText(in);
    if (state.showStarred)
        return in.starred == 1 ? QStringLiteral("1 starred") : QString::number(in.starred) + QStringLiteral(" starred");
    if (state.showArchive)
        return archiveTabText(in);
    return readingTabText(in);
}

QString statusLine(const std::optional<QString>& libraryStatus, bool makingAudio, const QString& footerText)
{
    // Presence decides, not content: a status that is set but empty still wins and leaves the line
    // blank.
    if (libraryStatus)
        return *libraryStatus;
    if (makingAudio)
        return QStringLiteral("Making audio…");
    return footerText;
}

bool showsCopyAll(const ListState& state, qsizetype groupCount)
{
    return state.showHighlights && groupCount > 0;
}

// ---- Empty state ----

std::optional<EmptyState> emptyState(const EmptyStateInputs& in)
{
    // A search still looking says nothing of what it has not found yet.
    if (!in.listEmpty || in.anyPending || in.adding || in.dailyOffers || in.searching)
        return std::nullopt;
    const ListState& state = in.state;
    const bool narrowed = isNarrowed(state);
    EmptyState out;
    // A narrowed Highlights tab falls through to "Nothing matches.", since its introduction would
    // suggest that no highlights exist.
    if (state.showHighlights && !narrowed)
        out.message = QStringLiteral("Passages you highlight in any article gather here.");
    else if (narrowed)
        out.message = QStringLiteral("Nothing matches.");
    else if (state.showArchive)
        out.message = QStringLiteral("Finished articles come here. Nothing is deleted.");
    else
        out.message = QStringLiteral("No articles to read yet.");

    // The archive without narrowing matches none of these branches, so it keeps Line::none and an
    // empty lineText.
    if (narrowed) {
        out.line = EmptyState::Line::button;
        // Must agree with clearNarrowing, which takes the query first. With both a query and a
        // budget of 10 the button says "Clear the search"; if the list is still empty after that
        // press, it says "Show everything" and the next press drops the budget.
        out.lineText = state.budget && state.query.isEmpty() ? QStringLiteral("Show everything")
                                                             : QStringLiteral("Clear the search");
    } else if (state.showHighlights) {
        out.line = EmptyState::Line::hint;
        out.lineText = QStringLiteral("Select some text in an article and choose Highlight.");
    } else if (!state.showArchive) {
        out.line = EmptyState::Line::hint;
        out.lineText = QStringLiteral("Save a link with Ctrl+N, or paste one here.");
    }
    return out;
}

void clearNarrowing(QString& query, std::optional<int>& budget)
{
    // The raw text is tested, as in emptyState, so a query of spaces alone still takes a press of
    // its own.
    if (!query.isEmpty())
        query.clear();
    else
        budget.reset();
}

// ---- Fold all ----

QStringList foldablePublicationNames(const QList<PublicationGroup>& groups)
{
    QStringList names;
    names.reserve(groups.size());
    for (const PublicationGroup& group : groups)
        names << group.name;
    return names;
}

namespace {

// A set has no dependable order; sorting makes equal sets give equal text. An empty set gives an
// empty string.
QString sortedLines(const QSet<QString>& lines)
{
    QStringList sorted(lines.begin(), lines.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u'\n');
}

} // namespace

// Lower-casing lets names that differ only in case share one line, and the set absorbs those
// already closed: "b" with the names "A" and "B" becomes "a" and "b".
QString foldedAll(const QString& closedPublications, const QStringList& names)
{
    QSet<QString> lines = lineSet(closedPublications);
    for (const QString& name : names)
        lines.insert(name.toLower());
    return sortedLines(lines);
}

// Lower-cases as foldedAll does, so it removes the lines that one added. Closed publications
// outside the given names stay closed.
QString unfoldedAll(const QString& closedPublications, const QStringList& names)
{
    QSet<QString> lines = lineSet(closedPublications);
    for (const QString& name : names)
        lines.remove(name.toLower());
    return sortedLines(lines);
}

// ---- Highlights ----

QString oneLine(QString text)
{
    // The pair goes first so that it becomes one space; the loop below would turn it into two.
    // Separate breaks are not merged: two line feeds in a row leave two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    }
    return text;
}

QString highlightSiteText(const Article& article)
{
    if (article.site && !article.site->isEmpty())
        return *article.site;
    QString host = article.url.host();
    // The dot is part of the test, so a host starting with "www2." keeps its beginning.
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString highlightDetails(const Article& article, qsizetype count)
{
    return highlightSiteText(article) + QStringLiteral(" · ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" highlight") : QStringLiteral(" highlights"));
}

QString highlightsPlainText(const Article& article, const QList<Highlight>& highlights)
{
    QStringList quotes;
    quotes.reserve(highlights.size());
    for (const Highlight& highlight : highlights)
        quotes << QStringLiteral("“") + oneLine(highlight.t) + QStringLiteral("”");
    // The encoded form keeps spaces and non-ASCII characters out of the copied address. With no
    // highlights the text ends after the two line breaks that follow it.
    return article.title + u'\n' + article.url.toString(QUrl::FullyEncoded) + QStringLiteral("\n\n") +
           quotes.join(QStringLiteral("\n\n"));
}

QString allHighlightsText(const QList<HighlightGroup>& groups)
{
    QStringList texts;
    texts.reserve(groups.size());
    for (const HighlightGroup& group : groups)
        texts << highlightsPlainText(*group.article, group.highlights);
    return texts.join(QStringLiteral("\n\n\n"));
}

QList<Highlight> withoutHighlight(const QList<Highlight>& highlights, const Highlight& removed)
{
    QList<Highlight> kept;
    kept.reserve(highlights.size());
    for (const Highlight& highlight : highlights) {
        if (!(highlight == removed))
            kept.append(highlight);
    }
    return kept;
}

// ---- Highlights hint ----

bool raisesHighlightsHint(const Article& article)
{
    if (article.highlights.isEmpty())
        return false;
    if (article.site && *article.site == u"Quillmar")
        return false;
    return !isBook(article);
}

bool highlightsHintShows(const QList<Article>& articles, bool opened, bool closed)
{
    // Either flag silences the hint before any article is looked at; an empty list raises none.
    if (opened || closed)
        return false;
    return std::any_of(articles.begin(), articles.end(), raisesHighlightsHint);
}

} // namespace quillmar
