#pragma once

// The one owner of the article library in the application process: every
// view, command and service that touches articles works through this object.
//
// Main thread only. The published state is read through the const getters
// and announced by one `changed()` signal, after the change has taken effect;
// views re-read on it. `Article` is a value: callers get copies, and a change
// counts only when it goes through an operation here, which writes the file
// first, then puts the value in place (at the front when it is gone) and
// sorts the list again, newest `savedAt` first, stable.

#include "store/article.h"
#include "store/folder_scan.h"
#include "store/library_hook.h"
#include "store/pending_save.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace quillmar {

class Daily;
struct FolderChange;
class FolderWatch;
class Follows;
struct FileLeftBehind;
class ListenQueue;

class Library final : public QObject {
    Q_OBJECT
public:
    using Read = LibraryRead;

    // Chooses the folder (see library_folder.h), creates it, loads it at once
    // and registers for the application's resign-active and quit moments,
    // which write delayed progress. `Library::shared()` answers this object
    // once the constructor has returned.
    explicit Library(std::optional<QString> folder = {}, QObject* parent = nullptr);
    ~Library() override;

    // The live library, or null: a weak reference that never keeps it alive.
    static Library* shared();
    // The application's library: made on first use, kept for the process's life.
    static Library* makeShared();

    // Reads every article file of a folder; touches no Library state, so it
    // runs on any thread.
    static FolderScan scanFolder(const QString& folder, const LibraryReadCache& cache);

    // ---- Published state ----
    const QList<Article>& articles() const { return m_articles; }
    const QSet<QString>& audio() const { return m_audio; }
    const QList<PendingSave>& pending() const { return m_pending; }
    const QHash<QString, Article>& previews() const { return m_previews; }
    const QMap<QString, QString>& folderOf() const { return m_folderOf; }
    const QStringList& publicationOrder() const { return m_publicationOrder; }
    std::optional<ImportProgress> importing() const { return m_importing; }
    std::optional<QString> refetching() const { return m_refetching; }
    bool inCloud() const { return m_inCloud; }

    QString folder() const { return m_folder; }
    bool pinned() const { return m_pinned; }
    // Bumped by every file write and every accepted progress change; a
    // background scan started before a write is thrown away.
    qint64 writes() const { return m_writes; }

    // ---- Folder and cloud (library.cpp, library_cloud.cpp) ----
    // Scans the current folder now and publishes it; then the side files.
    void loadNow();
    // Moves a local, unpinned library into the cloud container's Documents
    // folder: article files, kept pictures, audio and side files, never
    // overwriting what is there. Then loads it and starts watching it.
    QCoro::Task<> moveToCloudIfPossible();
    // Watches the library folder, local or in the cloud, from now on (again
    // when the folder moved): a change of an article file, of folders.json or
    // of an audio file asks for a reload, unless the file is as this library
    // last read or wrote it.
    void watchFolder();
    // The debounced reload of the library folder.
    void scheduleReload();

    // ---- Writes, ids and progress (library_writes.cpp) ----
    // Writes one article's file now (nothing for a cloud placeholder). The
    // caller updates the list itself, with `article` as it is afterwards:
    // when the file changed on disk since this library read or wrote it, the
    // file is read again and the change made to that, so `article` then also
    // holds the other side's change. False when the file could not be
    // written, so a caller that must not lose the article can keep its source.
    bool writeArticle(Article& article);
    // Writes the article, then puts it in place of the first article with its
    // id (first when none) and sorts. A new article whose id was taken on
    // disk meanwhile (another writer on a synced folder) takes the next free
    // one: the id it got is answered.
    QString add(const Article& article);
    // Reading progress: kept in memory and written after a quiet period, when
    // another article's progress changes, or when the application resigns
    // active or quits.
    void setProgress(const QString& id, const std::optional<QString>& place, double progress);
    void markFinished(const QString& id);
    void flushWrites();
    // "yyyy-MM-dd-<slug>", with "-2", "-3", ... while taken.
    QString makeArticleID(const QString& title, const QDateTime& savedAt) const;
    bool idTaken(const QString& id) const;

    // ---- Lookups (library_lookups.cpp) ----
    QList<Article> starredArticles() const;
    QList<Article> archivedArticles() const;
    QList<Article> unarchivedArticles() const;
    std::optional<Article> article(const std::optional<QString>& id) const;
    std::optional<Article> articleOrPreview(const std::optional<QString>& id) const;
    std::optional<Article> articleForURL(const QUrl& url) const;
    QList<Article> articlesOfPublication(const QString& name) const;
    // A `quillmar-file:` link as a file inside the library folder; an empty
    // address when the link would lead outside it. Other addresses unchanged.
    QUrl fileURL(const QUrl& address) const;

    // ---- Saving links (library_saving.cpp) ----
    // Saving publishes its pending rows and the article being fetched again
    // here; the operations themselves live with saving (saving/save_link.h).
    void setPending(QList<PendingSave> pending);
    // The daily shelf publishes its previews here (suggestions/daily_previews.h).
    void setPreviews(QHash<QString, Article> previews);
    void setRefetching(std::optional<QString> id);
    // The import queue publishes its progress here (imports/import_queue.h).
    void setImporting(std::optional<ImportProgress> progress);
    // Drops an id from `audio` once its files are gone.
    void forgetAudio(const QString& id);

    // The companions, made on first use and kept for the library's life.
    Daily& daily();
    Follows& follows();
    ListenQueue& queue();

    // ---- Publication order and side files (library_order.cpp) ----
    void movePublication(const QString& moved, const QString& before, const QStringList& shown);
    // folders.json, order.json, the follow state and queue.json, read again.
    void loadSettings();

    // ---- Tags (library_tags.cpp) ----
    void setTags(const QString& id, const QStringList& tags);
    void addTag(const QString& id, const QString& tag);
    // Every tag of the library with its count, most used first, then by name.
    QList<QPair<QString, int>> countTags() const;

    // ---- Article changes (library_changes.cpp) ----
    // Each writes the changed copy first, then puts it in place and sorts.
    void toggleRead(const QString& id);
    void toggleStar(const QString& id);
    // Also deletes the article's audio and drops it from the listen queue,
    // whether or not an article has the id.
    void archive(const QString& id);
    void unarchive(const QString& id);
    void rename(const QString& id, const QString& title);
    // A changed list also reaches the highlights folder (hooks().highlightsChanged).
    void setHighlights(const QString& id, const QList<Highlight>& highlights);
    // Moves the article file to the Bin and removes what belongs to the
    // article: kept pictures, an imported original and its pictures, audio,
    // its place in the listen queue. Counts as a write.
    void deleteArticle(const QString& id);
    // The same for many articles as one change: the list drops them at once
    // and announces once, and their files go to the Bin on the writer thread,
    // after the writes before them (binBehind).
    void deleteArticles(const QStringList& ids);
    // Keeps one library article's web pictures in the background (through
    // hooks().keepPictures) and applies the new body on the main thread.
    void startKeepingPictures(const QString& id);

    // ---- Housekeeping (library_housekeeping.cpp) ----
    // Archived longer than `days` to the Bin (books never); the count sent.
    int purgeOldArchived(int days);
    // Untouched follow arrivals saved longer than `days` ago archived; the count.
    int archiveOldFollowArrivals(int days);
    // The ids with audio files, read again; the listen queue pruned to articles.
    void refreshAudio();
    // Keeps the remote pictures of up to 8 articles in the background.
    void repairPictures();
    // Gives back kept pictures of long-archived articles and removes audio
    // that is no longer wanted.
    void cleanUp();
    // The articles whose pictures the two above would look at, read from
    // the articles' bodies: pure, so the start finds them off the main thread.
    struct PictureChores {
        QStringList toKeep;
        QStringList toGiveBack;
    };
    static PictureChores findPictureChores(const QList<Article>& articles, const QDateTime& now);

    // ---- Inbox and arrivals (library_inbox.cpp) ----
    // Watches the browsers' Inbox once: each change drains it 0.4 s later and
    // hands the new ids to `completion`.
    void watchInbox(std::function<void(const QStringList& ids)> completion);
    // Takes in every Inbox file now; the ids of the articles added, in order.
    QStringList drainInbox();
    // Takes in or merges the articles that arrived in the library folder.
    void processArrivals();

    // ---- Start and first run (library_start.cpp) ----
    // Cookie check, cloud move, welcome article, arrivals, picture repair,
    // clean-up. May run more than once.
    QCoro::Task<> start();
    void seedWelcome();
    // True at most once per folder, while the welcome article is untouched;
    // the starter links are then noted as left to save.
    bool shouldSaveStarters();
    static const QList<QUrl>& starterLinks();
    // The starter links of this folder not saved yet, those already in the
    // library crossed off. Each answer that names some counts as one try:
    // after six, or two weeks after the offer, none are left.
    QList<QUrl> startersLeft();
    // A starter link saved: never tried again, even once it is deleted.
    void starterSaved(const QUrl& link);
    // Labels untouched articles of followed sources as follow arrivals, once.
    void markFollowArrivals();

    // ---- Reload (library_reload.cpp) ----
    // A background scan now, or another one after the running scan.
    void reload();

    // ---- Many changes as one (library_bulk.cpp) ----
    // While a Batch lives, this library's changes are announced once, when
    // the outermost batch ends: an operation over many articles reaches the
    // views as one change, not one per article.
    class Batch {
    public:
        explicit Batch(Library& library);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        QPointer<Library> m_library;
    };
    // Waits for the article files that a change of many articles is still
    // writing in the background, and takes their outcome in. Only quitting
    // and the first scan wait: a later change of one of those articles goes
    // to the writer thread after them, and the cloud move awaits them.
    void finishWritesBehind();

    // ---- Hooks into the subsystems above the store ----
    // Saving, the reader and listening link the store, so the store cannot
    // call them: the application connects these once at start. Unset, each
    // does nothing but log once, the first time it is needed.
    //
    // What a finished picture-keeping run hands back, on the main thread: the
    // article as the run started from it, and the rewritten body.
    using KeptBody = std::function<void(const Article& started, const QString& keptBody)>;
    struct Hooks {
        // Start: the page extractor's cookies handed to the newsletter-session
        // check; not awaited.
        LibraryHook<> checkNewsletterSession{"the newsletter-session check"};
        // The post repair of a post on X, for the article of this id.
        LibraryHook<const QString&> repairXPost{"the repair of posts from X"};
        // Audio made for this article (`audioKeeping` "auto").
        LibraryHook<const QString&> makeAudio{"audio making"};
        // The article's highlights changed: its highlights-folder file.
        LibraryHook<const Article&> highlightsChanged{"the highlights folder"};
        // Keeps the web pictures of these articles (of this library folder)
        // in the background, one after another, each answer handed to the
        // third argument before the next begins; not awaited.
        LibraryHook<const QList<Article>&, const QString&, const KeptBody&> keepPictures{"picture keeping"};
        // Starts a follow check (not forced) in a task of its own, or joins
        // the one running; not awaited.
        LibraryHook<> checkFollows{"the follow check"};
        // This article's tags changed: the tag suggestions forget its vector
        // and every answer they remembered.
        LibraryHook<const QString&> tagsChanged{"tag suggestions"};
    };
    Hooks& hooks() { return m_hooks; }

    // Tests: the waits before an Inbox drain (0.4 s) and a reload (0.9 s).
    void setInboxDelayForTesting(int milliseconds) { m_inboxDelay = milliseconds; }
    void setReloadDelayForTesting(int milliseconds);
    bool reloadingForTesting() const { return m_reloading; }
    int scansForTesting() const { return m_scans; }
    int reloadsAskedForTesting() const { return m_reloadsAsked; }
    // Article files the folder watch reported that are not looked at yet.
    bool folderNewsPendingForTesting() const { return m_checkingFiles || !m_filesToCheck.isEmpty(); }

    // ---- Application moments ----
    // Both write delayed progress. Resigning active schedules the flush on the
    // event loop; quitting flushes at once, since nothing queued at quit runs.
    void applicationWillResignActive();
    void applicationWillTerminate();

    // ---- Tests ----
    // The quiet period before delayed progress is written (5 s).
    void setWriteDelayForTesting(int milliseconds);
    bool writeLaterPendingForTesting() const;
    const QSet<QString>& unwrittenForTesting() const { return m_unwritten; }

signals:
    void changed();

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    void publishArticles(QList<Article> articles);
    // `changed()`, or, inside a batch, once when the batch ends.
    void announce();
    // Changes many articles as one: each changed copy goes into the list at
    // once, the list is sorted and announced once, and the files are written
    // on a worker thread (writeBehind). The number changed.
    int changeArticles(const QStringList& ids, const std::function<bool(Article&)>& change);
    // Writes these listed articles off the main thread, in order. Until the
    // files are in place a reload's scan counts as stale. An article whose
    // file someone else changed is merged and written here, in `articles`.
    void writeBehind(QList<Article>& articles);
    // Moves the files of these articles, already off the list, to the Bin
    // off the main thread: kept and imported pictures, an imported original
    // (the `quillmar-file:` address of `imported`), audio and the article
    // file. Until then a reload's scan counts as stale.
    void binBehind(const QStringList& ids, const QHash<QString, QUrl>& imported);
    struct WritesBehind;
    void takeInWritesBehind(std::shared_ptr<WritesBehind> run);
    // Finishes once every run made so far has run; the runs that have are
    // then taken in by takeInLandedWritesBehind, which waits for none.
    QFuture<void> writesBehindLanded() const;
    void takeInLandedWritesBehind();
    void waitForWritesBehind();
    // The list changed: the URL-key index, and the id index unless every
    // article kept its position, are made again at the next lookup.
    void articlesChanged(bool positionsKept = false)
    {
        m_urlIndexStale = true;
        m_tagCounts.reset();
        if (!positionsKept)
            m_idIndexStale = true;
    }
    void makeURLIndex() const;
    // The position of the first article with this id in the list, or -1.
    qsizetype indexOf(const QString& id) const;
    // Puts a changed article in place (first when gone) and sorts; announces.
    void putBack(const Article& article);
    bool writeFile(Article& article);
    // An article file against what this library last read or wrote of it.
    enum class OnDisk { AsKnown, Changed, Unknown, Gone };
    OnDisk onDisk(const QString& name) const;
    void watchApplication();
    QString pathFor(const QString& name) const;

    // Article changes, housekeeping, Inbox, reload
    bool changeArticle(const QString& id, const std::function<bool(Article&)>& change);
    void deleteAudioOf(const QString& id);
    void keepBodyWhenCurrent(const Article& started, const QString& keptBody);
    // Finds off the main thread the articles whose pictures a start looks
    // after, then does so for them.
    QCoro::Task<> lookAfterPictures();
    // What repairPictures() and cleanUp() do for the articles found to need it.
    void repairPicturesOf(const QStringList& ids);
    void cleanUpWith(const QStringList& giveBack);
    QCoro::Task<> runReload(QString folder, LibraryReadCache cache, qint64 writesAtStart);
    void applyReload(qint64 writesAtStart, const QString& folderAtStart, FolderScan scan);
    void folderChanged(const QList<FolderChange>& changes);
    // Compares the article files the folder watch reported with what this
    // library last read or wrote of them, off the main thread, batch after
    // batch while more come in; asks for a reload when one changed elsewhere.
    QCoro::Task<> checkReportedFiles();
    Hooks m_hooks;
    QFileSystemWatcher* m_inboxSource = nullptr;
    std::function<void(const QStringList&)> m_inboxCompletion;
    int m_inboxDelay = 400;
    // The Inbox files the last drain left, with their modification time and size.
    QHash<QString, QPair<QDateTime, qint64>> m_inboxLeft;
    QTimer* m_reloadTask = nullptr;
    int m_reloadDelay = 900;
    int m_scans = 0;
    int m_reloadsAsked = 0;

    // Published
    QList<Article> m_articles;
    QSet<QString> m_audio;
    QList<PendingSave> m_pending;
    QString m_folder;
    bool m_pinned = false;
    bool m_inCloud = false;
    QHash<QString, Article> m_previews;
    std::optional<QString> m_refetching;
    QMap<QString, QString> m_folderOf;
    QStringList m_publicationOrder;
    std::optional<ImportProgress> m_importing;

    // Cloud and reload
    FolderWatch* m_folderWatch = nullptr;
    QString m_watchedFolder;
    // Each article file as this library last read (the scan's cache) or wrote
    // it: with its date and size, what a write and the watcher compare with.
    LibraryReadCache m_read;
    bool m_reloading = false;
    bool m_reloadWanted = false;
    // Article file names the folder watch reported, waiting for their check.
    QSet<QString> m_filesToCheck;
    bool m_checkingFiles = false;

    // Writes
    qint64 m_writes = 0;
    QSet<QString> m_unwritten;
    QTimer* m_writeLater = nullptr;

    // The URL-key index: each article's key with the address it was made
    // from (by id, so an unchanged address is not keyed again), and the
    // position of the first article in library order with each key.
    mutable QHash<QString, QPair<QUrl, QString>> m_urlKeys;
    mutable QHash<QString, qsizetype> m_firstWithKey;
    mutable bool m_urlIndexStale = true;
    // The tags counted, until the articles change: the window asks at each
    // of its changes, and counting runs through every article.
    mutable std::optional<QList<QPair<QString, int>>> m_tagCounts;
    // Each id's first position in the list, until the positions change: the
    // folder's news of a move asks for every moved id, and so do the views.
    mutable QHash<QString, qsizetype> m_idIndex;
    mutable bool m_idIndexStale = true;

    // Many changes as one
    int m_batchDepth = 0;
    bool m_batchChanged = false;
    // Files being written in the background, in order, and the ids they
    // write (an id may be in more than one run).
    QList<std::shared_ptr<WritesBehind>> m_writesBehind;
    QHash<QString, int> m_writingBehind;
    // For each id written behind, the file as its latest such write leaves it.
    QHash<QString, std::shared_ptr<FileLeftBehind>> m_leftBehind;

    // Companions
    Daily* m_daily = nullptr;
    Follows* m_follows = nullptr;
    ListenQueue* m_queue = nullptr;
};

// A post on X: a status address on either of its hosts or their sub-domains.
bool isXStatusURL(const QUrl& address);

// A Libby or Kindle book: never sent to the Bin by age.
bool isBook(const Article& article);

} // namespace quillmar
