// The cloud side and the folder watch: the move into the container, and the
// watcher standing in for the cloud metadata query, which watches a local
// library folder too.
#include "store/library.h"

#include "platform/background_work.h"
#include "platform/folder_watch.h"
#include "store/library_folder.h"
#include "store/library_sorting.h"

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

void Library::folderChanged(const QString& folder, const QString& name)
{
    // An empty name: the kernel dropped events, anything may have changed.
    const QString audio = pathFor(QStringLiteral("Audio"));
    if (folder == audio) {
        if (name.isEmpty() || name.endsWith(QLatin1String(".m4a")))
            scheduleReload();
        return;
    }
    if (name == u"Audio" && QFileInfo(audio).isDir())
        m_folderWatch->watch(audio); // made after the watch began
    if (name.isEmpty() || name == u"Audio" || name == u"folders.json" || name.endsWith(QLatin1String(".md.icloud"))) {
        scheduleReload();
        return;
    }
    // Other side files (order.json, queue.json, ...) are read at the next
    // reload, and start none; so do hidden files and temporary names.
    if (!name.endsWith(QLatin1String(".md")) || name.startsWith(u'.'))
        return;
    switch (onDisk(name)) {
    case OnDisk::AsKnown:
        return; // this library's own write, or nothing new
    case OnDisk::Gone:
        if (indexOfId(m_articles, name.chopped(3)) < 0)
            return; // this library's own delete
        break;
    case OnDisk::Changed:
    case OnDisk::Unknown:
        break;
    }
    scheduleReload();
}

} // namespace quillmar
