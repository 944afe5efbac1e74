// Many changes as one: a batch announces its changes once, and a change of
// many articles writes (or moves to the Bin) their files on a worker thread,
// so that neither the views nor the disk hold the main thread once per
// article.
#include "store/library.h"

#include "listening/state/audio_files.h"
#include "platform/files.h"
#include "platform/log.h"
#include "store/article_file.h"
#include "store/article_pictures.h"
#include "store/library_file_link.h"
#include "store/library_sorting.h"
#include "store/library_stamp.h"

#include <QFile>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QPromise>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

namespace quillmar {

// The file as a run still on its way leaves it, for a later run of the same
// file: that one checks the file against this, since the main thread has
// not taken the earlier write in yet. Touched on the writer thread only.
struct FileLeftBehind {
    bool written = false;
    std::optional<LibraryRead> stamp;
};

namespace {

struct BehindJob {
    QString path;
    // Written out on the writer thread: hundreds of files' texts made on
    // the main thread would hold up the window a start archives them under.
    Article article;
    // The file as this library last read or wrote it; none when unknown.
    std::optional<LibraryRead> known;
    // Set when an earlier run not yet taken in writes this file too.
    std::shared_ptr<const FileLeftBehind> after;
    std::shared_ptr<FileLeftBehind> leaves;
};

enum class BehindOutcome { written, changedOnDisk, failed };

struct BehindResult {
    BehindOutcome outcome = BehindOutcome::failed;
    std::optional<LibraryRead> stamp; // of the written file
    int error = 0;
};

// One writer thread for the process: runs write in the order they were
// made, and a later run of the same file never lands under an earlier one.
// Never torn down, so no run is cut off at exit (quitting waits for them).
QThreadPool& writerPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// Runs `work` on the writer thread after every run handed over before it.
// Not through QtConcurrent: a wait for its future may run a run that has not
// started yet on the waiting thread, beside a later run the writer thread
// has taken meanwhile, and the runs would no longer land in order.
template <typename Result>
QFuture<Result> inWriterOrder(std::function<Result()> work)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    writerPool().start([promise, work = std::move(work)] {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

QList<BehindResult> writeJobs(const QList<BehindJob>& jobs)
{
    QList<BehindResult> results;
    results.reserve(jobs.size());
    for (const BehindJob& job : jobs) {
        BehindResult result;
        const QByteArray bytes = writeArticleFile(job.article).toUtf8();
        // Another copy of Quillmar on this folder waits here, as for any write.
        const FileWriteLock lock(job.path);
        const std::optional<LibraryRead> now = libraryFileStamp(job.path);
        const std::optional<LibraryRead>& known = job.after && job.after->written ? job.after->stamp : job.known;
        if (known && now && (now->changed != known->changed || now->size != known->size)) {
            // Changed by someone else since it was read: the main thread
            // makes this change to their file instead.
            result.outcome = BehindOutcome::changedOnDisk;
        } else if (writeFileDurably(job.path, bytes)) {
            result.outcome = BehindOutcome::written;
            result.stamp = libraryFileStamp(job.path);
            if (job.leaves) {
                job.leaves->written = true;
                job.leaves->stamp = result.stamp;
            }
        } else {
            result.error = errno;
        }
        results.append(std::move(result));
    }
    return results;
}

// The files of one deleted article: what deleteArticle removes, found here.
struct BinJob {
    QString id;
    QString file; // the article file
    std::optional<QUrl> imported; // the address of an imported article
};

QList<BehindResult> binJobs(const QString& folder, const QList<BinJob>& jobs)
{
    QSet<QString> keptOf;
    QSet<QString> importedOf;
    for (const BinJob& job : jobs) {
        keptOf.insert(job.id);
        if (job.imported)
            importedOf.insert(job.id);
    }
    deletePicturesOf(keptOf, importedOf, folder);
    for (const BinJob& job : jobs) {
        // The address is read from the article file, which may come from
        // anywhere: whatever it names that is no original stays where it is.
        if (job.imported) {
            if (const std::optional<QString> original = originalFilePath(folder, *job.imported))
                moveToBin(*original);
        }
        deleteAudio(job.id, folder);
        // Another copy of Quillmar writing this article finishes first: its
        // file then goes, rather than coming back after the move.
        const FileWriteLock lock(job.file);
        if (!moveToBin(job.file))
            QFile::remove(job.file);
    }
    return {};
}

// Runs `takeIn` on the owner's thread once the writer thread has finished a run.
template <typename TakeIn>
void whenWritten(QObject* owner, const QFuture<QList<BehindResult>>& future, TakeIn takeIn)
{
    auto* watcher = new QFutureWatcher<QList<BehindResult>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, takeIn] {
        watcher->deleteLater();
        takeIn();
    });
    watcher->setFuture(future);
}

} // namespace

struct Library::WritesBehind {
    QList<Article> articles; // as written, one per job
    QStringList binned;      // ids whose files this run moves to the Bin
    QFuture<QList<BehindResult>> future;
    bool takenIn = false;
};

Library::Batch::Batch(Library& library) : m_library(&library)
{
    ++library.m_batchDepth;
}

Library::Batch::~Batch()
{
    if (!m_library)
        return;
    Library& library = *m_library;
    if (--library.m_batchDepth > 0 || !library.m_batchChanged)
        return;
    library.m_batchChanged = false;
    emit library.changed();
}

void Library::announce()
{
    if (m_batchDepth > 0) {
        m_batchChanged = true;
        return;
    }
    emit changed();
}

int Library::changeArticles(const QStringList& ids, const std::function<bool(Article&)>& change)
{
    const Batch batch(*this);
    QList<Article> changedCopies;
    for (const QString& id : ids) {
        const qsizetype index = indexOf(id);
        if (index < 0)
            continue;
        Article copy = m_articles.at(index);
        if (change(copy))
            changedCopies.append(std::move(copy));
    }
    if (changedCopies.isEmpty())
        return 0;
    // Counted as written before the list changes: a scan that started
    // before is thrown away, as for a change of one article.
    writeBehind(changedCopies);
    for (Article& copy : changedCopies) {
        if (const qsizetype index = indexOf(copy.id); index >= 0)
            m_articles[index] = std::move(copy);
    }
    articlesChanged(!sortLibraryOrder(m_articles));
    announce();
    return int(changedCopies.size());
}

void Library::writeBehind(QList<Article>& articles)
{
    // A run still writing one of these articles is not waited for: the one
    // writer thread takes runs in order, so this one lands after it.
    auto run = std::make_shared<WritesBehind>();
    QList<BehindJob> jobs;
    for (Article& article : articles) {
        if (article.arriving)
            continue; // a cloud placeholder has no file here yet
        const QString name = article.id + QStringLiteral(".md");
        const auto earlier = m_leftBehind.constFind(article.id);
        const bool behindAnother = earlier != m_leftBehind.cend();
        // Someone else's change to merge with: rare, done here. Behind an
        // earlier run the file is compared on the writer thread instead,
        // and a change found there is merged when the run is taken in.
        if (!behindAnother && onDisk(name) == OnDisk::Changed) {
            writeFile(article);
            continue;
        }
        ++m_writes;
        m_unwritten.remove(article.id);
        BehindJob job;
        job.path = pathFor(name);
        job.article = article;
        if (const auto known = m_read.constFind(name); known != m_read.cend())
            job.known = *known;
        if (behindAnother)
            job.after = *earlier;
        job.leaves = std::make_shared<FileLeftBehind>();
        m_leftBehind.insert(article.id, job.leaves);
        jobs.append(std::move(job));
        run->articles.append(article);
        ++m_writingBehind[article.id];
    }
    if (jobs.isEmpty())
        return;
    run->future = inWriterOrder<QList<BehindResult>>([jobs = std::move(jobs)] { return writeJobs(jobs); });
    m_writesBehind.append(run);
    whenWritten(this, run->future, [this, run] { takeInWritesBehind(run); });
}

void Library::binBehind(const QStringList& ids, const QHash<QString, QUrl>& imported)
{
    if (ids.isEmpty())
        return;
    auto run = std::make_shared<WritesBehind>();
    QList<BinJob> jobs;
    jobs.reserve(ids.size());
    for (const QString& id : ids) {
        BinJob job;
        job.id = id;
        job.file = pathFor(id + QStringLiteral(".md"));
        if (const auto address = imported.constFind(id); address != imported.cend())
            job.imported = *address;
        jobs.append(std::move(job));
        ++m_writingBehind[id];
    }
    run->binned = ids;
    // The writer thread takes runs in order: a write of one of these
    // articles made before lands first, and this move then takes it along.
    run->future = inWriterOrder<QList<BehindResult>>([folder = m_folder, jobs = std::move(jobs)] { return binJobs(folder, jobs); });
    m_writesBehind.append(run);
    whenWritten(this, run->future, [this, run] { takeInWritesBehind(run); });
}

void Library::finishWritesBehind()
{
    while (!m_writesBehind.isEmpty())
        takeInWritesBehind(m_writesBehind.first());
}

QFuture<void> Library::writesBehindLanded() const
{
    // The writer thread takes runs in order: an empty one ends after them.
    return inWriterOrder<void>([] {});
}

void Library::takeInLandedWritesBehind()
{
    while (!m_writesBehind.isEmpty() && m_writesBehind.first()->future.isFinished())
        takeInWritesBehind(m_writesBehind.first());
}

void Library::waitForWritesBehind()
{
    for (const auto& run : std::as_const(m_writesBehind))
        run->future.waitForFinished();
}

void Library::takeInWritesBehind(std::shared_ptr<WritesBehind> run)
{
    // Held by value: the list it came from changes below.
    if (run->takenIn)
        return;
    run->takenIn = true;
    run->future.waitForFinished();
    m_writesBehind.removeOne(run);
    const QList<BehindResult> results = run->future.result();
    const Batch batch(*this);
    for (qsizetype i = 0; i < results.size() && i < run->articles.size(); ++i) {
        const Article& written = run->articles.at(i);
        const QString name = written.id + QStringLiteral(".md");
        if (auto count = m_writingBehind.find(written.id); count != m_writingBehind.end() && --*count <= 0) {
            m_writingBehind.erase(count);
            m_leftBehind.remove(written.id);
        }
        // The file changed now: a scan that read it before is stale.
        ++m_writes;
        const BehindResult& result = results.at(i);
        switch (result.outcome) {
        case BehindOutcome::written:
            if (result.stamp) {
                LibraryRead read = *result.stamp;
                read.article = written;
                m_read.insert(name, std::move(read));
            }
            break;
        case BehindOutcome::failed:
            // As for any failed write: the list keeps the change, and the
            // article's next write carries it to the file.
            logLine(QStringLiteral("library"),
                    QStringLiteral("could not write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(result.error))));
            break;
        case BehindOutcome::changedOnDisk:
            if (const std::optional<Article> current = article(written.id)) {
                Article merged = *current;
                if (writeFile(merged) && Article::headerDiffers(merged, *current))
                    putBack(merged);
            }
            break;
        }
    }
    for (const QString& id : std::as_const(run->binned)) {
        if (auto count = m_writingBehind.find(id); count != m_writingBehind.end() && --*count <= 0) {
            m_writingBehind.erase(count);
            m_leftBehind.remove(id);
        }
        // The file is gone now: a scan that read it before is stale.
        ++m_writes;
        m_read.remove(id + QStringLiteral(".md"));
    }
}

} // namespace quillmar
