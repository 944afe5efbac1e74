#pragma once

// The list column's words and choices around the list itself: which tabs
// show and which is current, the footer's counts, when the empty state
// takes the list's place and what it says, the fold-all actions, the
// highlight texts, and when the Highlights hint comes up. Functions of
// plain values; the window hands them its state.

#include "list/highlight_groups.h"
#include "list/list_rules.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// ---- Tabs ----

// "Reading" and "Archive" always; "Starred" and "Highlights" while the
// library has any, or while that tab is the one shown.
QStringList tabNames(const ListState& state, bool anyStarred, bool anyHighlights);
// The chosen tag counts as the current tab's name, below Highlights.
QString currentTabName(const ListState& state);
// The title the tab strip marks: none (empty) while a tag is chosen.
QString markedTabName(const ListState& state);

// ---- Footer ----

// What the footer's count text reads, besides the window's list state.
struct FooterInputs {
    ListState state;
    const QList<HighlightGroup>* groups = nullptr; // highlightGroups
    const ArticleRefs* visible = nullptr;          // visibleArticles
    const std::optional<Runs>* runs = nullptr;     // the list's runs
    qsizetype starred = 0;                         // the library's counts
    qsizetype archived = 0;
    qsizetype unarchived = 0;
    // Of those, the ones still to read: neither read nor arriving (the
    // count the desktop's unread-count action gives).
    qsizetype toRead = 0;
    int archiveKeepDays = 0;
    double wordsPerMinute = 0; // as stored
    bool compactList = false;
    double sidebarWidth = 310;
    bool searching = false; // the search has not looked through every article yet
};

// The count text of the current tab (a chosen tag counts as Reading).
QString footerText(const FooterInputs& in);

// The footer's one line: what the library is busy with, else audio being
// made, else the counts.
QString statusLine(const std::optional<QString>& libraryStatus, bool makingAudio, const QString& footerText);

// "Copy All" shows on the Highlights tab while anything is listed.
bool showsCopyAll(const ListState& state, qsizetype groupCount);

// ---- Empty state ----

struct EmptyStateInputs {
    ListState state;
    bool listEmpty = false;   // highlightGroups on the Highlights tab, else visibleArticles
    bool anyPending = false;  // the library's saves, failed ones included
    bool adding = false;      // the add-link row is open
    bool dailyOffers = false; // the Daily shelf holds suggestions
    bool searching = false;   // the search has not looked through every article yet
};

struct EmptyState {
    enum class Line { button, hint, none };
    QString message;
    Line line = Line::none;
    QString lineText; // the button's title or the hint
};

std::optional<EmptyState> emptyState(const EmptyStateInputs& in);

// What the empty state's button leaves: the search text goes first, then
// the budget; one narrowing per press.
void clearNarrowing(QString& query, std::optional<int>& budget);

// ---- Fold all ----

// The names of the publication groups the list shows, as shown.
QStringList foldablePublicationNames(const QList<PublicationGroup>& groups);
// `closedPublications` with those names (lower-cased) added or removed. Lines
// already there stay as written; the result is sorted in plain text order,
// one per line.
QString foldedAll(const QString& closedPublications, const QStringList& names);
QString unfoldedAll(const QString& closedPublications, const QStringList& names);

// ---- Highlights ----

// Line breaks of a passage as spaces.
QString oneLine(QString text);
// The site an article's highlights name: its `site` when not empty, else
// its host without "www.", else empty.
QString highlightSiteText(const Article& article);
// The section header's details: the site, " · " and the number of highlights.
QString highlightDetails(const Article& article, qsizetype count);
// One article's highlights as "Copy All" writes them.
QString highlightsPlainText(const Article& article, const QList<Highlight>& highlights);
// Every group's text, three line breaks apart.
QString allHighlightsText(const QList<HighlightGroup>& groups);
// The highlights without every one equal to `removed` (same text, number
// and note; two absent notes are equal), in order.
QList<Highlight> withoutHighlight(const QList<Highlight>& highlights, const Highlight& removed);

// ---- Highlights hint ----

// An article whose highlights raise the hint: an ordinary article, not the
// product's own welcome or a Libby or Kindle book.
bool raisesHighlightsHint(const Article& article);
bool highlightsHintShows(const QList<Article>& articles, bool opened, bool closed);

} // namespace quillmar
