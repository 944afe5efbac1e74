#pragma once

#include "store/article.h"
#include "store/pending_save.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

// How a list row shows an article, as the section placing it decides.
struct ArticleRowForm {
    bool selected = false;
    bool inArchive = false; // the Archive tab, or an archived article a search found
    bool compact = false;   // titles only
    bool grouped = false;   // a publication header above already names the site
};

// The article's `site` as it stands, else its host without a leading
// "www." (possibly empty). Unlike the publication name it neither trims nor
// falls back to "PDFs" or "Other".
QString rowSiteText(const Article& article);

// The small text after the marks: site, reading time or time left, the
// saved (or archived) date relative to `now`, and the tags in the full form.
// Reading times are at `wordsPerMinute` as stored (below 80 counts as 230).
QString detailsText(const Article& article, const ArticleRowForm& form, double wordsPerMinute,
                    const QDateTime& now);

// Read and not the open one: drawn faded in the Reading tabs.
bool isFadedRow(const Article& article, const ArticleRowForm& form);
// 0.82 for a faded row outside the Archive, else 1.
double rowOpacity(const Article& article, const ArticleRowForm& form);

// The line shown instead of the excerpt while the synced folder still brings
// the article's file.
QString arrivingText();

// The reading-progress ring: shown for a read article, and for an unread one
// once it is past 2 %.
bool showsProgressRing(const Article& article);
struct RingFill {
    double fraction = 0; // of the full circle, 0 to 1
    bool done = false;   // full, with a check mark
    bool operator==(const RingFill&) const = default;
};
RingFill ringFill(double progress, bool read);

// The mark of a file kept in the library: "note.text" for a note,
// "doc.text" for a PDF or a book; none for a web article.
std::optional<QString> librarySymbol(const Article& article);

// A failed save of a file (a PDF being read in) rather than of a link.
bool isFileSave(const PendingSave& pending);
// The first line of a failed save's row: the file name, else the host, else
// the whole address.
QString pendingNameLine(const PendingSave& pending);

// The buttons of a failed save's row, in order: a file save can only be
// dismissed; a link can also be tried again or opened in the browser.
enum class PendingAction { retry, openPage, dismiss };
QList<PendingAction> pendingActions(const PendingSave& pending);
QString pendingActionTitle(PendingAction action);

} // namespace quillmar
