#pragma once

// What the queue view shows, worked out from the queue, the library and the
// listening controller on every drawing, and how a drag in its list writes
// back into the queue. Pure: the views only draw these values.

#include "store/article.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmar {

struct QueueInputs {
    QStringList ids;                 // the queue's order
    QList<Article> articles;         // the library's articles
    QSet<QString> withAudio;         // ids the library counts as having audio
    QHash<QString, QString> audioFailures; // ids whose audio could not be made, with why
    bool queuePlaying = false;
    std::optional<Article> speakerArticle; // the controller's article
    std::optional<Article> current;  // the article open in the reader
    double elapsed = 0;              // the player's published times
    double total = 0;
    // The length of an id's audio file; asked only for ids of library articles.
    std::function<std::optional<double>(const QString& id)> duration;
};

enum class QueueBlock { none, playFromTop, nowPlaying };

struct QueueRowShown {
    QString id;
    int number = 0; // from 1
    QString title;
    QString meta;
    QString failure;     // why its audio could not be made; empty when it is on its way or there
    qsizetype place = 0; // its index in the queue's ids
    bool operator==(const QueueRowShown&) const = default;
};

// The button under the list that adds the open article or takes it out.
struct QueueToggle {
    QString id;
    bool removes = false;
    QString label;  // "Remove the open article" or "Add the open article"
    QString symbol; // "minus.circle" or "plus.circle"
};

struct QueueShown {
    QString summary;                // empty when no queued id has an article
    QList<Article> queued;
    std::optional<Article> playing;
    QueueBlock block = QueueBlock::none;
    QString nowPlaying;             // the line under the playing title
    double fill = 0;                // the scrubber's filled fraction, 0…1
    QString caption;                // "Up next", "In order" or empty
    bool hint = false;              // "Add articles and play them one after another."
    QList<QueueRowShown> rows;
    std::optional<QueueToggle> toggle; // none: a 6-pixel space
    int listHeight = 0;
    bool scrolls = false;
};

inline constexpr int queueListMaxHeight = 360;
// What a row's failure adds under its meta line: two lines of its reason
// and the line of its "Try Again".
inline constexpr int queueRowFailureHeight = 52;

QueueShown showQueue(const QueueInputs& inputs);

// The line under a row's title: the source with the audio's length in
// minutes, the source alone once the library counts its audio, " · no audio"
// when making it failed, else " · preparing audio".
QString queueRowMeta(const QString& source, std::optional<double> seconds, bool hasAudio, bool failed = false);
// "<source> · 3 of 12 min".
QString nowPlayingLine(const QString& source, double elapsed, double total);
// The scrubber's fill: elapsed over total, at most 1; 0 without a total.
double scrubberFill(double elapsed, double total);
// The list's height from its titles' lengths (not from laid-out rows):
// 8, plus 48 a short title (up to 30 characters) and 68 a longer one, and
// queueRowFailureHeight more for a row that shows a failure.
int queueListEstimate(const QList<QueueRowShown>& rows);

// The queue after a drag in the list: the rows at `moved` (indexes into
// `rows`) go before row `drop` (rows.size() for the end), and the shown ids
// in their new order fill the places the shown rows held, so ids not shown
// (the playing article, ids without an article) keep theirs. Rows whose
// place no longer holds their id (the queue changed during the drag) are
// not moved; the result has exactly the ids of `ids`.
QStringList reorderQueue(const QStringList& ids, const QList<QueueRowShown>& rows, const QList<int>& moved, int drop);

} // namespace quillmar
