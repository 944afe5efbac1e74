#pragma once

// The rules of a publication section's header and of what hangs on it: the
// trailing item, the second line under a folded header, the help text, the
// count and follow source of a group, the header's menu as data, and which
// drops it takes. Plain values in, plain values out; the window's views
// draw and act on them.

#include "list/article_refs.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

// One header as the list draws it: a publication's, or the Daily shelf's.
struct PublicationHeaderRow {
    QString key;                 // identity in the list: the run's prefix and the name, or "daily"
    QString name;
    int count = 0;               // shown on the right while folded
    bool open = true;
    std::optional<QUrl> source;  // where the publication's feed is looked for
    bool hasLibrary = true;      // false for the Daily shelf: no follow mark, no "Latest"
    std::optional<QString> mark; // a symbol after the name
    // A copy, not a pointer into the list model: a header that goes fades
    // out after the model has replaced (and freed) the articles it came from.
    std::optional<Article> newest;
    bool followMark = true;      // the followed mark may show
    bool followed = false;       // the follow service's answer for the name, this frame
    bool paced = false;          // the source is paced and not fast, this frame
};

enum class HeaderTrailing { nothing, latest, count };

// "Latest" for an open, paced publication with a source; the count for a
// folded one with at least one; else nothing.
HeaderTrailing headerTrailing(const PublicationHeaderRow& header);
// The followed mark shows only where the header may show it and the
// publication is followed.
bool showsFollowMark(const PublicationHeaderRow& header);
// Under a folded header: the newest article's title and its minutes (left,
// when it is part-read).
std::optional<QString> headerSecondLine(const PublicationHeaderRow& header, double wordsPerMinute);
// "Hide <name>" while open, "Show <name>" while folded.
QString headerHelp(const PublicationHeaderRow& header);
inline const QString followMarkHelp = QStringLiteral("Following: new articles are saved automatically");

// The unread articles of a group; every one of them on the Archive and
// Starred tabs.
int publicationCount(const ArticleRefs& articles, bool countAll);
// The first article's web address, unless it is the welcome article or
// from a fast publisher (whose feed is not worth following).
std::optional<QUrl> publicationSource(const ArticleRefs& articles, const std::function<bool(const QUrl&)>& isFast);
// The first article's web address, where paper sections are looked up.
std::optional<QUrl> publicationWebAddress(const ArticleRefs& articles);

// The header's menu, top to bottom.
struct PublicationMenu {
    QString name;
    std::optional<bool> following; // the follow toggle, with its state, when the publication has a source
    bool sections = false;          // "Follow Sections"
};
PublicationMenu publicationMenu(const QString& name, bool hasSource, bool followed, bool offersSections);
// "Following" when followed, else "Follow <name>".
QString followToggleTitle(const PublicationMenu& menu);
QString deletePublicationTitle(const QString& name);
// The titles, dividers as "-", the section menu as "[sections]" and the
// list options as "[options]" (tests, the probe).
QStringList publicationMenuTitles(const PublicationMenu& menu);

// A drop of `items` on a header: the dragged publication's name when the
// first item is the name of a publication the list shows; else none.
std::optional<QString> droppedPublication(const QStringList& items, const QStringList& shownNames);
// The drop target after a drag enters (targeted) or leaves a header: a
// leave clears it only while it still names that header, since the enter
// of the next header may come first.
std::optional<QString> dropTargetAfter(const std::optional<QString>& target, const QString& header, bool targeted);

// The delete alert.
QString deletePublicationAlertTitle(const QString& name);
QString deletePublicationAlertMessage(qsizetype count);
inline const QString cannotFollowMessage = QStringLiteral("Quillmar can't find a list of its new articles.");

} // namespace quillmar
