#pragma once

// The import queue: links from a list become articles two at a time through
// the library's ordinary link saving, each with its list's title, date,
// archived and starred state laid on. What is left waits in import.json in
// the library folder, so an import cut short by quitting goes on at the next
// start. Its progress is the library's published `importing`. Main thread
// only; one run per library at a time.

#include "imports/import_item.h"
#include "store/article.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;

// Saves one link as the user would (not quiet, no via): saveLink in the
// product; tests hand in their own.
using ImportSaver = std::function<QCoro::Task<std::optional<Article>>(Library&, QUrl)>;
void setImportSaver(Library& library, ImportSaver saver);

// Queues the links not in the library and not queued yet (by URL key),
// writes import.json (an empty array when nothing was new), raises the run's
// total and resumes. Links added while a run goes are taken up by that run.
void startImport(Library& library, const QList<ImportItem>& items);
// Starts the run over import.json when none goes and it holds links;
// otherwise leaves `importing` as the running import has it, or none.
void resumeImport(Library& library);
// The run itself: pairs from the front of the queue as it stands, until it
// is empty; import.json rewritten after each pair and removed at the end.
QCoro::Task<> runImport(Library& library, QList<ImportItem> items);

// The list's state on a saved article, in memory: date, archive (only onto an
// unarchived article), star (never cleared), and the title when the article
// has none of its own but its host.
void applyImportItem(Article& article, const ImportItem& item);

// The queue file's items; empty when it is missing, unreadable or does not
// decode.
QList<ImportItem> readImportQueue(const QString& folder);
QString importQueuePath(const QString& folder);

// The run's bookkeeping, for tests and the status line.
bool importRunning(const Library& library);
int importDone(const Library& library);
int importTotal(const Library& library);

namespace detail {
// The bookkeeping after a pair of the running import: the pair leaves the
// front of the queue, import.json is rewritten and the progress published.
void finishPair(Library& library, qsizetype size);
} // namespace detail

} // namespace quillmar
