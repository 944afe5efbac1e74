// The cloud side: the move into the container and the watcher standing in
// for the cloud metadata query.
#include "store/library.h"

#include "store/library_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace quillmar {

QCoro::Task<> Library::moveToCloudIfPossible()
{
    if (m_pinned || m_inCloud || !iCloudAvailable())
        co_return;
    QPointer<Library> self(this);
    const QString container = co_await QtConcurrent::run(&cloudContainerFolder);
    // A second start may have moved the library while this one waited.
    if (!self || container.isEmpty() || m_inCloud)
        co_return;

    const QString target = cloudLibraryFolder(container);
    QDir().mkpath(target);
    moveLibraryContents(m_folder, target);
    m_folder = target;
    // The read cache knows files by name alone: an entry of the local folder
    // would stand for the cloud file of the same name whenever their dates and
    // sizes happen to agree.
    m_read.clear();
    m_inCloud = true;
    emit changed();
    loadNow();
    startCloudQuery();
}

void Library::startCloudQuery()
{
    if (m_cloudQuery)
        return;
    // The synced folder is watched directly: article files, folders.json and
    // the Audio folder's files all change the folder listings. Each event asks
    // for a reload from the event loop, after the watcher's handler returns.
    m_cloudQuery = new QFileSystemWatcher(this);
    auto watchAudio = [this] {
        const QString audio = m_folder + QStringLiteral("/Audio");
        if (QFileInfo(audio).isDir() && !m_cloudQuery->directories().contains(audio))
            m_cloudQuery->addPath(audio);
    };
    auto changedOnDisk = [this, watchAudio] {
        watchAudio(); // Audio may appear after the watch began
        QTimer::singleShot(0, this, &Library::scheduleReload);
    };
    connect(m_cloudQuery, &QFileSystemWatcher::directoryChanged, this, changedOnDisk);
    connect(m_cloudQuery, &QFileSystemWatcher::fileChanged, this, changedOnDisk);
    m_cloudQuery->addPath(m_folder);
    watchAudio();
    // The first gathering of the cloud documents also ends in a reload.
    QTimer::singleShot(0, this, &Library::scheduleReload);
}

} // namespace quillmar
