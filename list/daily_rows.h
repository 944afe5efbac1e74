#pragma once

// The Daily shelf's rows as values: what each suggestion is (saved, being
// fetched, praised, selected), its mark and its details line, and the
// shelf's two marks of work in flight. The shelf's header is a
// PublicationHeaderRow. Recomputed at every redraw.

#include "store/article.h"
#include "store/pending_save.h"
#include "suggestions/state/daily.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

// A suggestion fetched or to be kept: by the shelf, for as long as the
// fetch runs. A fetch that fails clears both for its address.
struct DailyShelfMarks {
    std::optional<QUrl> fetching;
    std::optional<QUrl> keepNext;
    bool operator==(const DailyShelfMarks&) const = default;
};

struct DailyRowValues {
    DailyRead item;
    std::optional<Article> article; // the library article saved from it
    bool praised = false;
    bool selected = false;
    bool saving = false;
    bool fetching = false;
};

// How the shelf finds a suggestion's article and preview by URL key.
struct DailyLookups {
    std::function<std::optional<Article>(const QUrl&)> article;
    std::function<std::optional<Article>(const QUrl&)> preview;
};

struct DailyRowInputs {
    QList<DailyRead> items;
    std::optional<QStringList> praisedURLs;
    std::optional<QString> selection;
    QList<PendingSave> pending;
    DailyShelfMarks marks;
};

QList<DailyRowValues> dailyRowValues(const DailyRowInputs& in, const DailyLookups& lookups);

enum class DailyMark { none, progress, ring, checkmark, praised };

// The first that holds: a save or fetch under way; a saved article read or
// begun; a saved article; a praise.
DailyMark dailyMark(const DailyRowValues& row);
// "<site>", with " · Subscription" for a paywalled suggestion not yet saved;
// once saved, its minutes (left).
QString dailyDetails(const DailyRowValues& row, double wordsPerMinute);

// A row's context menu when it has no saved article (one that has shows the
// article menu).
QStringList dailyMenuTitles(bool praised);

} // namespace quillmar
