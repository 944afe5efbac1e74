#pragma once

// The reading list as one flat list of rows, top to bottom, in the order the
// list column shows them: the search and add-link rows, failed saves, the
// carry-on run, the Daily shelf, then the highlight groups (on the
// Highlights tab) or the list's sections. A run's header is a row of its
// own; the rows of an open run follow it, marked as inside that run so the
// painter draws the run's body beside them. So is a publication's header,
// with its rows after it while it is open. Made afresh at every change;
// views size and paint rows only as they come into view.

#include "list/daily_rows.h"
#include "list/highlight_groups.h"
#include "list/publication_header.h"
#include "list/row_text.h"
#include "store/pending_save.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ListModel;

enum class ListRowKind {
    searchField,       // the search row (while finding)
    addLinkField,      // the add-link row and its error line (while adding)
    failedSave,        // one save that failed, with its buttons
    runHeader,         // "Carry on reading", "Saved by you", "Following"
    article,           // one article row
    dailyShelf,        // the Daily shelf's header
    dailyRow,          // one suggestion of the Daily shelf
    publicationHeader, // the header of one publication's rows
    highlightsHeading, // "In your highlights", under a search's results
    highlightGroup,    // the header of one article's highlights (Highlights tab, or under a search)
    highlight,         // one passage of the group above it
};

// The texts and state of a run's header.
struct RunHeaderRow {
    QString title;
    std::optional<QString> count;
    std::optional<QString> fresh;
    std::optional<QString> line;
    bool open = true;
};

struct ListRow {
    ListRowKind kind = ListRowKind::article;

    // article, highlightGroup and highlight: points into the model's articles, valid
    // until the model next changes.
    const Article* article = nullptr;
    ArticleRowForm form;
    bool hasAudio = false;

    // runHeader, and the rows inside an open run: "carry", "saved" or "follow".
    std::optional<QString> run;
    bool firstInRun = false;
    bool lastInRun = false;

    // The parts of the rarer kinds live beside the row: the list holds one
    // row per article, made afresh at every keystroke of a search.
    std::shared_ptr<const RunHeaderRow> header; // runHeader
    std::shared_ptr<const PendingSave> pending; // failedSave
    std::shared_ptr<const PublicationHeaderRow> publication; // publicationHeader, dailyShelf
    std::shared_ptr<const DailyRowValues> daily;             // dailyRow
    QList<Highlight> highlights;                // highlightGroup: all the group's; highlight: its one
    bool firstGroup = false;                    // highlightGroup: no rule above it

    // The row's identity: the article's id for an article row (what the list
    // scrolls to), else a key of its kind.
    QString key() const;
    // The same without a copy for an article row, the commonest by far, for
    // passes over every row: another row's key is made into `made`, which
    // the answer then names.
    const QString& key(QString& made) const;
};

// What the rows need besides the list model's own state.
struct ListRowInputs {
    bool finding = false;
    bool adding = false;
    QList<PendingSave> pending;  // the library's, in order
    bool dailyReadsTry = false;  // the Daily shelf is switched on
    bool compactList = false;
    double sidebarWidth = 310;
    QSet<QString> audio;         // ids with an audio file
    QString voiceEngine = QStringLiteral("quillmar");
    double wordsPerMinute = 0;   // as stored
    QDateTime listSeen;          // follow arrivals saved after it are new
    // For publication headers, read once for the frame: the follow
    // service, and the publishers' pace from the settings.
    std::function<bool(const QString& name)> isFollowing;
    std::function<bool(const QUrl&)> isFastPublisher;
    std::function<bool(const QUrl&)> isPacedPublisher;
    // The Daily shelf's rows (see dailyRowValues) and its fold.
    QList<DailyRowValues> daily;
    bool dailyFolded = false;
};

struct ListRows {
    QList<ListRow> rows;
    // The list's identity: a change of reading speed rebuilds every row.
    double wordsPerMinute = 0;
    // The search, trimmed, while there is one: its article rows show a
    // snippet of the body (see rowSnippet).
    std::optional<QString> query;
};

ListRows listRows(ListModel& model, const ListRowInputs& in);

// The body snippet an article row of a search shows, or none. Left out of
// the rows themselves: cutting it takes the whole body of every matching
// article, far too slow for each typed character over a large library, so
// views make it only for the rows they size and paint.
std::optional<QString> rowSnippet(const ListRow& row, const std::optional<QString>& query);

// The position of the row of the article `id`, or none when the article is
// not in the list (filtered out, or in a folded run): scrolling to it then
// goes nowhere.
std::optional<qsizetype> rowOfArticle(const QList<ListRow>& rows, const QString& id);

// The names of the publication groups the list shows, in order: what a
// dropped header may name.
QStringList shownPublicationNames(ListModel& model);

// Rows compact to titles only in a narrow column.
bool isCompactList(bool compactList, double sidebarWidth);

} // namespace quillmar
