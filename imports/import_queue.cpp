#include "imports/import_queue.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "saving/save_link.h"
#include "store/library.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace quillmar {
namespace {

// The run's state, one per library, living as long as it does.
class ImportQueue final : public QObject {
    Q_OBJECT
public:
    explicit ImportQueue(Library& library) : QObject(&library) {}

    ImportSaver saver = [](Library& library, QUrl address) {
        return saveLink(library, std::move(address), false, std::nullopt);
    };
    bool running = false; // the import task
    int done = 0;
    int total = 0;
    // While a run goes: what it has left, the pair in progress included.
    // Links queued meanwhile join it here, so the run takes them up.
    QList<ImportItem> queued;
};

ImportQueue* findQueue(const Library& library)
{
    return library.findChild<ImportQueue*>(QString(), Qt::FindDirectChildrenOnly);
}

ImportQueue& queueOf(Library& library)
{
    if (ImportQueue* queue = findQueue(library))
        return *queue;
    return *new ImportQueue(library);
}

void writeQueue(const Library& library, const QList<ImportItem>& items)
{
    // A write that fails is ignored: the run goes on from memory.
    writeFileAtomically(importQueuePath(library.folder()), importItemsJSON(items));
}

QCoro::Task<> saveOne(QPointer<Library> library, ImportSaver saver, ImportItem item)
{
    if (!library)
        co_return;
    const std::optional<Article> saved = co_await saver(*library, item.url);
    if (!library)
        co_return;
    if (!saved) {
        // A link that cannot be saved leaves no row and no message.
        QList<PendingSave> pending = library->pending();
        pending.removeIf([&](const PendingSave& row) { return row.url == item.url; });
        library->setPending(std::move(pending));
        co_return;
    }
    std::optional<Article> current = library->article(saved->id);
    if (!current)
        co_return; // deleted while it was being saved
    applyImportItem(*current, item);
    library->add(*current);
}

void resume(Library& library, std::optional<QList<ImportItem>> known)
{
    ImportQueue& queue = queueOf(library);
    if (queue.running) {
        library.setImporting(ImportProgress{queue.done, queue.total});
        return;
    }
    QList<ImportItem> items = known ? std::move(*known) : readImportQueue(library.folder());
    if (items.isEmpty()) {
        library.setImporting(std::nullopt);
        return;
    }
    if (queue.total == 0)
        queue.total = int(items.size());
    library.setImporting(ImportProgress{queue.done, queue.total});
    queue.running = true;
    runImport(library, std::move(items));
}

} // namespace

void setImportSaver(Library& library, ImportSaver saver)
{
    queueOf(library).saver = std::move(saver);
}

QString importQueuePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("import.json"));
}

QList<ImportItem> readImportQueue(const QString& folder)
{
    const std::optional<QByteArray> bytes = readRegularFile(importQueuePath(folder), SideFileLimit);
    if (!bytes)
        return {};
    return decodeImportItems(*bytes).value_or(QList<ImportItem>());
}

void startImport(Library& library, const QList<ImportItem>& items)
{
    ImportQueue& state = queueOf(library);
    // A running import's own list is the queue: the file may lag behind it
    // when a write failed.
    QList<ImportItem> queue = state.running ? state.queued : readImportQueue(library.folder());
    QSet<QString> known;
    known.reserve(library.articles().size() + queue.size() + items.size());
    for (const Article& article : library.articles())
        known.insert(articleURLKey(article.url));
    for (const ImportItem& item : queue)
        known.insert(articleURLKey(item.url));
    for (const ImportItem& item : items) {
        QString key = articleURLKey(item.url);
        if (known.contains(key))
            continue;
        known.insert(std::move(key));
        queue.append(item);
    }
    writeQueue(library, queue);
    state.total = std::max(state.total, state.done + int(queue.size()));
    if (state.running) {
        state.queued = std::move(queue);
        resume(library, std::nullopt);
    } else {
        // Handed on rather than read back, so links are not lost to a
        // folder that cannot be written.
        resume(library, std::move(queue));
    }
}

void resumeImport(Library& library)
{
    resume(library, std::nullopt);
}

QCoro::Task<> runImport(Library& library, QList<ImportItem> items)
{
    QPointer<Library> alive(&library);
    QPointer<ImportQueue> queue(&queueOf(library));
    queue->running = true;
    queue->queued = std::move(items);
    while (queue && !queue->queued.isEmpty()) {
        const qsizetype size = std::min<qsizetype>(2, queue->queued.size());
        const QList<ImportItem> pair = queue->queued.first(size);
        // Both saves start before either is awaited: they share the page
        // extractor's turns, and the next pair waits for both.
        std::vector<QCoro::Task<>> saves;
        for (const ImportItem& item : pair)
            saves.push_back(saveOne(alive, queue->saver, item));
        for (QCoro::Task<>& save : saves)
            co_await save;
        if (!alive || !queue)
            co_return;
        detail::finishPair(*alive, size);
    }
    if (!alive || !queue)
        co_return;
    QFile::remove(importQueuePath(alive->folder()));
    queue->running = false;
    queue->done = 0;
    queue->total = 0;
    alive->setImporting(std::nullopt);
}

void applyImportItem(Article& article, const ImportItem& item)
{
    if (item.date)
        article.savedAt = *item.date;
    if (item.archived && !article.archivedAt) {
        article.archivedAt = item.date ? *item.date : Clock::now();
        if (!article.readAt)
            article.readAt = article.archivedAt;
        article.progress = 1.0;
    }
    if (item.starred)
        article.starred = true;
    if (item.title && !item.title->isEmpty()) {
        QString host = article.url.host();
        if (host.startsWith(QLatin1String("www.")))
            host = host.mid(4);
        if (article.title.isEmpty() || article.title == host)
            article.title = *item.title;
    }
}

namespace detail {

void finishPair(Library& library, qsizetype size)
{
    ImportQueue& queue = queueOf(library);
    // Links queued during the pair were appended behind it.
    queue.queued.remove(0, std::min(size, queue.queued.size()));
    queue.done += int(size);
    writeQueue(library, queue.queued);
    library.setImporting(ImportProgress{queue.done, queue.total});
}

} // namespace detail

bool importRunning(const Library& library)
{
    const ImportQueue* queue = findQueue(library);
    return queue && queue->running;
}

int importDone(const Library& library)
{
    const ImportQueue* queue = findQueue(library);
    return queue ? queue->done : 0;
}

int importTotal(const Library& library)
{
    const ImportQueue* queue = findQueue(library);
    return queue ? queue->total : 0;
}

} // namespace quillmar

#include "import_queue.moc"
