// The reload of a cloud folder: files written, renamed or removed by another
// computer reach the list, without undoing what changed here meanwhile and
// without announcing a list that did not change.
#include "store/library.h"

#include "platform/background_work.h"
#include "store/library_sorting.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroSignal>

namespace quillmar {
namespace {

bool listDiffers(const QList<Article>& shown, const QList<Article>& scanned)
{
    if (shown.size() != scanned.size())
        return true;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The id too: a file renamed elsewhere must take its new name here, or
        // the next change would write the old file back.
        if (shown.at(i).id != scanned.at(i).id || Article::headerDiffers(shown.at(i), scanned.at(i)))
            return true;
    }
    return false;
}

} // namespace

void Library::setReloadDelayForTesting(int milliseconds)
{
    m_reloadDelay = milliseconds;
}

void Library::scheduleReload()
{
    // One timer is the waiting reload: starting it again cancels the wait
    // and begins a new one, so a burst leads to one reload after its last call.
    ++m_reloadsAsked;
    if (!m_reloadTask) {
        m_reloadTask = new QTimer(this);
        m_reloadTask->setSingleShot(true);
        connect(m_reloadTask, &QTimer::timeout, this, &Library::reload);
    }
    m_reloadTask->start(m_reloadDelay);
}

void Library::reload()
{
    if (m_reloading) {
        m_reloadWanted = true;
        return;
    }
    m_reloading = true;
    ++m_scans;
    runReload(m_folder, m_read, m_writes); // runs on by itself
}

QCoro::Task<> Library::runReload(QString folder, LibraryReadCache cache, qint64 writesAtStart)
{
    QPointer<Library> self(this);
    // The scan touches nothing but the folder and its own copies. Made
    // before the co_await, as a plain call: g++ 12 mishandles a lambda with
    // captures inside a co_await expression.
    QFuture<FolderScan> scanning = QtConcurrent::run(&backgroundPool(), &Library::scanFolder, folder, cache);
    // Always applied from the event loop, even when a small folder was read
    // before this line: a reload never changes the list inside the call that
    // asked for it, and writes made right after that call count as made
    // during the scan.
    QFutureWatcher<FolderScan> watcher;
    watcher.setFuture(scanning);
    co_await qCoro(&watcher, &QFutureWatcher<FolderScan>::finished);
    FolderScan scan = scanning.result();
    if (!self)
        co_return;
    applyReload(writesAtStart, folder, std::move(scan));
}

void Library::applyReload(qint64 writesAtStart, const QString& folderAtStart, FolderScan scan)
{
    m_reloading = false;
    if (m_writes != writesAtStart || m_folder != folderAtStart || !m_writesBehind.isEmpty()) {
        // Something was written, deleted or moved while the scan ran, or
        // files of a change of many articles are still on their way: its
        // files may be older than the list. Scan again.
        m_reloadWanted = true;
    } else if (scan.listed) {
        m_read = std::move(scan.cache);
        QList<Article> scanned = std::move(scan.articles);
        // Progress waiting for its delayed write exists only in memory.
        for (const QString& id : std::as_const(m_unwritten)) {
            const qsizetype shown = indexOf(id);
            const qsizetype read = indexOfId(scanned, id);
            if (shown >= 0 && read >= 0)
                scanned[read].progress = m_articles.at(shown).progress;
        }
        sortLibraryOrder(scanned);
        if (listDiffers(m_articles, scanned))
            publishArticles(std::move(scanned));
        loadSettings();
        refreshAudio();
        processArrivals();
    }
    // A folder that could not be listed says nothing about its articles: the
    // list, the side files and the audio set stay as they are until a later
    // reload can read it.
    if (m_reloadWanted) {
        m_reloadWanted = false;
        scheduleReload();
    }
}

} // namespace quillmar
