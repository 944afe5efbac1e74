// The Library itself: creation, the folder, the first load, the shared
// reference and the application moments that write delayed progress.
#include "store/library.h"

#include "follows/state/follows.h"
#include "listening/state/listen_queue.h"
#include "store/library_folder.h"
#include "store/library_sorting.h"
#include "suggestions/state/daily.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QTimer>

namespace quillmar {
namespace {

// Weak: never keeps the library alive.
QPointer<Library>& sharedLibrary()
{
    static QPointer<Library> library;
    return library;
}

constexpr int kWriteDelayMilliseconds = 5000;

} // namespace

Library::Library(std::optional<QString> folder, QObject* parent) : QObject(parent)
{
    const LibraryFolderChoice choice = chooseLibraryFolder(folder);
    m_folder = choice.folder;
    m_pinned = choice.pinned;

    m_writeLater = new QTimer(this);
    m_writeLater->setSingleShot(true);
    m_writeLater->setInterval(kWriteDelayMilliseconds);
    connect(m_writeLater, &QTimer::timeout, this, &Library::flushWrites);

    loadNow();
    watchApplication();
    sharedLibrary() = this;
}

Library::~Library()
{
    // Files of a change of many articles still on their way reach the disk.
    waitForWritesBehind();
}

Library* Library::shared()
{
    return sharedLibrary().data();
}

Library* Library::makeShared()
{
    if (Library* library = shared())
        return library;
    // Kept for the process's life: the cloud watcher and the observers it
    // owns are never torn down.
    return new Library;
}

FolderScan Library::scanFolder(const QString& folder, const LibraryReadCache& cache)
{
    return scanLibraryFolder(folder, cache);
}

QString Library::pathFor(const QString& name) const
{
    return m_folder + u'/' + name;
}

void Library::loadNow()
{
    // Files still being written or moved to the Bin would be read as they
    // were, and bring back what the list no longer holds.
    finishWritesBehind();
    FolderScan scan = scanFolder(m_folder, m_read);
    if (scan.listed) {
        m_read = std::move(scan.cache);
        sortLibraryOrder(scan.articles);
        publishArticles(std::move(scan.articles));
    }
    // A folder that cannot be listed says nothing about its articles: the
    // list shown stays as it was rather than turning into an empty library.
    loadSettings();
    refreshAudio();
}

void Library::publishArticles(QList<Article> articles)
{
    m_articles = std::move(articles);
    articlesChanged();
    announce();
}

void Library::putBack(const Article& article)
{
    if (const qsizetype index = indexOf(article.id); index >= 0) {
        m_articles[index] = article;
        // Most changes keep the article's date, and so every position.
        articlesChanged(!sortLibraryOrder(m_articles));
    } else {
        m_articles.prepend(article);
        sortLibraryOrder(m_articles);
        articlesChanged();
    }
    announce();
}

void Library::watchApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Quitting: flush at once, inside the signal, since a task queued now would
    // never run.
    connect(app, &QCoreApplication::aboutToQuit, this, &Library::applicationWillTerminate);
    // Resigning active exists only on a GUI application; the store links
    // QtCore alone, so connect by name when the signal is there.
    const QMetaObject* meta = app->metaObject();
    const int signalIndex = meta->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
    if (signalIndex >= 0) {
        const int slotIndex = metaObject()->indexOfSlot("onApplicationStateChanged(Qt::ApplicationState)");
        connect(app, meta->method(signalIndex), this, metaObject()->method(slotIndex));
    }
}

void Library::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        applicationWillResignActive();
}

void Library::applicationWillResignActive()
{
    // Scheduled, not run inside the notification: the flush comes between
    // other main-thread work, never in the middle of an operation.
    QTimer::singleShot(0, this, &Library::flushWrites);
}

void Library::applicationWillTerminate()
{
    finishWritesBehind();
    flushWrites();
}

Daily& Library::daily()
{
    if (!m_daily) {
        m_daily = new Daily([this] { return m_folder; }, this);
        connect(m_daily, &Daily::changed, this, &Library::announce);
    }
    return *m_daily;
}

Follows& Library::follows()
{
    if (!m_follows) {
        // Made first, connected after: its first load is no change of the library.
        m_follows = new Follows([this] { return m_folder; }, this);
        connect(m_follows, &Follows::changed, this, &Library::announce);
    }
    return *m_follows;
}

ListenQueue& Library::queue()
{
    if (!m_queue) {
        m_queue = new ListenQueue([this] { return m_folder; }, this);
        connect(m_queue, &ListenQueue::changed, this, &Library::announce);
    }
    return *m_queue;
}

void Library::setWriteDelayForTesting(int milliseconds)
{
    m_writeLater->setInterval(milliseconds);
}

bool Library::writeLaterPendingForTesting() const
{
    return m_writeLater->isActive();
}

} // namespace quillmar
