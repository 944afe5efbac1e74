// The cloud side and the folder watch: the move into the container, and the
// watcher standing in for the cloud metadata query, which watches a local
// library folder too.
#include "store/library.h"

#include "platform/background_work.h"
#include "platform/folder_watch.h"
#include "store/library_folder.h"
#include "store/library_sorting.h"
#include "store/library_stamp.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace quillmar {

QCoro::Task<> Library::moveToCloudIfPossible()
{
    if (m_pinned || m_inCloud || !iCloudAvailable())
        co_return;
    QPointer<Library> self(this);
    const QString container = co_await QtConcurrent::run(&backgroundPool(), &cloudContainerFolder);
    // A second start may have moved the library while this one waited.
    if (!self || container.isEmpty() || m_inCloud)
        co_return;

    const QString target = cloudLibraryFolder(container);
    QDir().mkpath(target);
    // The move takes every article file along: none may still be on its way.
    // Their landing is awaited, never waited for on this thread.
    while (!m_writesBehind.isEmpty()) {
        co_await writesBehindLanded();
        if (!self || m_inCloud)
            co_return;
        takeInLandedWritesBehind();
    }
    moveLibraryContents(m_folder, target);
    m_folder = target;
    // The read cache knows files by name alone: an entry of the local folder
    // would stand for the cloud file of the same name whenever their dates and
    // sizes happen to agree.
    m_read.clear();
    m_inCloud = true;
    emit changed();
    loadNow();
    watchFolder();
}

void Library::watchFolder()
{
    if (m_folderWatch && m_watchedFolder == m_folder)
        return;
    // The library moved (into the cloud container): the old folder's events
    // no longer say anything about it.
    delete m_folderWatch;
    // Stands in for the metadata query over the cloud documents, and watches
    // a local folder just the same: on Linux any folder may be kept in step
    // by a sync tool, a script or another computer sharing the drive. It sees
    // article files, folders.json and audio files, every written, moved and
    // deleted entry, since sync tools and editors also rewrite a file in place.
    m_folderWatch = new FolderWatch(this);
    m_watchedFolder = m_folder;
    connect(m_folderWatch, &FolderWatch::changed, this, &Library::folderChanged);
    m_folderWatch->watch(m_folder);
    if (const QString audio = pathFor(QStringLiteral("Audio")); QFileInfo(audio).isDir())
        m_folderWatch->watch(audio);
    // The first gathering of the folder also ends in a reload: files may
    // have come between the first load and the watch.
    QTimer::singleShot(0, this, &Library::scheduleReload);
}

namespace {

// Each named file's modification date and size in `folder`, none for a file
// that is not there. Any thread.
QList<std::optional<LibraryRead>> stampFiles(const QString& folder, const QStringList& names)
{
    QList<std::optional<LibraryRead>> stamps;
    stamps.reserve(names.size());
    const QString prefix = folder + u'/';
    for (const QString& name : names)
        stamps.append(libraryFileStamp(prefix + name));
    return stamps;
}

} // namespace

void Library::folderChanged(const QList<FolderChange>& changes)
{
    const QString audio = pathFor(QStringLiteral("Audio"));
    bool reloadNow = false;
    bool articleFiles = false;
    for (const FolderChange& change : changes) {
        const QString& name = change.name;
        // An empty name: the kernel dropped events, anything may have changed.
        if (change.folder == audio) {
            if (name.isEmpty() || name.endsWith(QLatin1String(".m4a")))
                reloadNow = true;
            continue;
        }
        if (name == u"Audio" && QFileInfo(audio).isDir())
            m_folderWatch->watch(audio); // made after the watch began
        if (name.isEmpty() || name == u"Audio" || name == u"folders.json" || name.endsWith(QLatin1String(".md.icloud"))) {
            reloadNow = true;
            continue;
        }
        // Other side files (order.json, queue.json, ...) are read at the next
        // reload, and start none; so do hidden files and temporary names.
        if (!name.endsWith(QLatin1String(".md")) || name.startsWith(u'.'))
            continue;
        m_filesToCheck.insert(name);
        articleFiles = true;
    }
    if (reloadNow)
        scheduleReload();
    if (articleFiles && !m_checkingFiles)
        checkReportedFiles(); // runs on by itself
}

QCoro::Task<> Library::checkReportedFiles()
{
    QPointer<Library> self(this);
    m_checkingFiles = true;
    // The files are looked at off the main thread: a start that moves
    // thousands of old articles to the Bin reports each move. What comes in
    // meanwhile waits for the next batch.
    while (!m_filesToCheck.isEmpty()) {
        QStringList names(m_filesToCheck.cbegin(), m_filesToCheck.cend());
        m_filesToCheck.clear();
        bool elsewhere = false;
        for (bool again = false; !names.isEmpty() && !elsewhere; again = true) {
            const QString folder = m_folder;
            const qint64 writesAtStart = m_writes;
            // A plain call before the co_await: g++ 12 mishandles a lambda
            // with captures inside a co_await expression.
            QFuture<QList<std::optional<LibraryRead>>> stamping =
                QtConcurrent::run(&backgroundPool(), &stampFiles, folder, names);
            const QList<std::optional<LibraryRead>> stamps = co_await stamping;
            if (!self)
                co_return;
            if (m_folder != folder)
                break; // the library moved, and the move reloads
            // A file this library wrote or deleted after it was looked at
            // would seem changed elsewhere: such a file is looked at once more.
            const bool wroteMeanwhile = m_writes != writesAtStart && !again;
            QStringList unsure;
            for (qsizetype i = 0; i < names.size() && !elsewhere; ++i) {
                const QString& name = names.at(i);
                const std::optional<LibraryRead>& now = stamps.at(i);
                bool changed = false;
                if (!now) {
                    // Gone: this library's own delete unless the list holds it.
                    changed = indexOf(name.chopped(3)) >= 0;
                } else {
                    // As this library last read or wrote it: its own write,
                    // or nothing new.
                    const auto known = m_read.constFind(name);
                    changed = known == m_read.cend() || known->changed != now->changed || known->size != now->size;
                }
                if (!changed)
                    continue;
                if (wroteMeanwhile)
                    unsure << name;
                else
                    elsewhere = true;
            }
            names = unsure;
        }
        // A reload reads every file again: one is enough for the batch.
        if (elsewhere)
            scheduleReload();
    }
    m_checkingFiles = false;
}

} // namespace quillmar
