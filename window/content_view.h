#pragma once

// The main window's behaviour over its state, without widgets: the search
// and add-link rows, saving a link, moving the selection, the list's keys,
// paste and drop, and the list's rows. The window's views call these and
// redraw on WindowState::changed; the desktop, the clipboard, the timers,
// saving and the reader page come in as services, so all of it runs
// headless. Main thread only.

#include "list/column_rules.h"
#include "list/list_motion.h"
#include "list/list_rows.h"
#include "reader/reader_command.h"
#include "store/article.h"
#include "store/pending_save.h"
#include "window/commands.h"
#include "window/daily_shelf.h"
#include "window/link_intake.h"
#include "window/outside_opener.h"
#include "window/shelf_services.h"
#include "window/window_services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

class Library;
class WindowState;

class ContentView final : public QObject {
    Q_OBJECT
public:
    struct Services {
        Clipboard* clipboard = nullptr;
        Timers* timers = nullptr;
        Desktop* desktop = nullptr;
        // Saves a link as the user asked for it (not quiet, no via): the
        // article, or none when the save failed and left its row.
        std::function<QCoro::Task<std::optional<Article>>(QUrl)> saveLink;
        // Removes a failed save's row.
        std::function<void(const QString& pendingID)> dismissPending;
        // Turns the page of the reader on screen by -1 or +1.
        std::function<void(int delta)> turnPage;
        // The window's file dispatchers: a PDF or EPUB book; a note or a
        // highlights export.
        std::function<void(const QUrl& file)> addBookFile;
        std::function<void(const QUrl& file)> importFile;
        // Runs on a worker (it may read the file).
        HighlightBooksCheck highlightBooks = noHighlightBooks;
        // Puts plain text on the clipboard, replacing what was there.
        std::function<void(const QString& text)> copyText;
        // What the library is busy with (saves, an import, a fetch), if anything.
        std::function<std::optional<QString>()> libraryStatus;
    };

    // `library` may be null (then nothing is found, archived or opened).
    ContentView(WindowState& state, Library* library, Services services, QObject* parent = nullptr);

    static constexpr int kFocusDelay = 50;           // ms before a row's field takes the keys
    static constexpr int kAddLinkIdleCheck = 12000;  // ms between looks at an open add-link row

    // ---- Search row ----
    // Opens it (showing the list column, closing the add-link row); its
    // field takes the keys a moment later.
    void startSearch();
    void setQuery(const QString& query);
    // Return: selects the result chosen with ↓ and ↑ in the field, else the
    // first article of the list, for its passage, and gives the list the
    // keys. A search still looking through the library finishes first, so
    // Return acts on the results of the text typed.
    void submitSearch();
    // ↓ (+1) and ↑ (-1) in the field: the selection walks the results, each
    // shown with its match, while the field keeps the keys.
    void stepSearchResult(int step);
    // Escape: clears the text, closes the row, gives the list the keys.
    void cancelSearch();
    // Escape in the reader's page: closes the search as cancelSearch does,
    // and the keys stay in the page.
    void closeSearchFromReader();
    void setFindFocused(bool focused);

    // ---- Add-link row ----
    // Leaves the Archive tab, closes the search, opens the row with a copied
    // web address when the field is empty, and starts its idle checks.
    void beginAddingLink();
    // Typing: any change removes the error line.
    void setLinkText(const QString& text);
    // Return: a web link closes the row and is saved; else an error line.
    void submitLink();
    // Escape.
    void cancelAddLink();
    void closeAddLink();
    // Leaving an empty field closes the row.
    void setLinkFocused(bool focused);
    void scheduleAddLinkIdleCheck(int generation);
    void addLinkIdleCheck(int generation);

    void setListFocused(bool focused);

    // ---- Saving ----
    // Leaves the Archive tab, saves, and selects the article once saved.
    void saveLink(const QUrl& address);
    void dismissPending(const PendingSave& pending);
    // The row goes at once and the link is saved again as a new save.
    void retryPending(const PendingSave& pending);

    // ---- Selection ----
    // Steps through the list's order, or through the highlights on the
    // Highlights tab; clamped at both ends.
    void moveSelection(int step);
    // Turns the reader's page while a saved article is open, else moves.
    void turnPageOrMove(int delta);
    // Before `id` leaves the list: the next article, else the one before.
    void selectNextAfterRemoving(const QString& id);

    // ---- List keys; each answers whether it took the key ----
    enum class MoveDirection { up, down, left, right, other };
    bool handleMoveCommand(MoveDirection direction);
    bool handleListKey(const QString& characters, Qt::KeyboardModifiers modifiers);
    // Space turns the reader's page (Shift: back), as → and ← do.
    bool handleSpaceKey(Qt::KeyboardModifiers modifiers);
    // PgDn (+1) and PgUp (-1) turn the open article's page too; with no
    // saved article open they are the list's own.
    bool handlePageKey(int step, Qt::KeyboardModifiers modifiers);
    bool handleDeleteCommand();
    bool handleReturnKey();
    // Escape in the list: closes a search the list took the keys from.
    bool handleCancelCommand();

    // ---- Paste and drop ----
    // Takes each item in turn, classified on a worker; true when any item
    // was taken (every URL or text is).
    bool acceptItems(const QList<DroppedItem>& items);
    // What an item became, on the main thread.
    void takeIn(const Intake& intake);

    // ---- The list ----
    // A change of the number of library articles or suggestions since the
    // last rows is announced first as a motion.
    ListRows listRows();
    // A click on an article row: selects it and gives the list the keys,
    // unless the article is still arriving.
    void tapArticle(const Article& article);
    // An arriving article's row has no context menu.
    static bool hasArticleMenu(const Article& article);
    QList<HighlightGroup> highlightGroups();
    // Runs a fold or unfold inside the list's fold animation.
    void withFoldAnimation(const std::function<void()>& action);
    void toggleRun(const QString& runID);

    // ---- The column: tabs, footer, empty state, folds, highlights ----
    // (content_view_column.cpp)
    QStringList tabNames();
    QString currentTabName();
    // "Highlights", "Starred" or "Archive"; any other title is the reading
    // list. The tag goes either way.
    void showTab(const QString& title);
    // Every tab off, the tag's list, nothing selected.
    void chooseTag(const QString& tag);
    // The library's tags, most used first.
    QStringList tagNames() const;
    QString footerText();
    QString statusLine();
    bool showsCopyAll();
    std::optional<EmptyState> emptyState();
    void clearNarrowing();
    QStringList foldablePublicationNames();
    void foldAll();
    void unfoldAll();
    bool highlightsHintShows() const;
    // The hint's two buttons.
    void showHighlightsFromHint();
    void closeHighlightsHint();
    // The passage the reader was last sent to, in the selected article.
    bool isHighlightOn(const Article& article, const Highlight& highlight) const;
    void openHighlight(const Highlight& highlight, const Article& article);
    void shareHighlight(const Highlight& highlight, const Article& article);
    void copyHighlight(const Highlight& highlight);
    void removeHighlight(const Highlight& highlight, const Article& article);
    void copyAllHighlights();

    // ---- Commands (commands.cpp) ----
    // The speaker, panels, clipboard, mail and the rest the commands reach.
    void setCommandServices(CommandServices services);
    // The reader-command notification's object: anything but a
    // ReaderCommand is ignored.
    void perform(const QVariant& object);
    // Carries out a command when the window's state allows it; a command
    // that does not apply does nothing.
    void perform(ReaderCommand command);
    // Opens the sign-in sheet for a web article, or with no article.
    void signIn(const std::optional<Article>& article);
    // The sign-in sheet's done: closes it, then fetches again.
    void signInDone();
    void setRenameText(const QString& text);
    // The "Rename" alert's buttons: Rename (true) or Cancel.
    void finishRenaming(bool rename);
    // The panels.
    void exportHighlights();
    void chooseBookFiles(bool epub);
    void chooseImportFile();
    void importSafariReadingList();

    // ---- Article actions and menus (article_actions.cpp) ----
    // Each acts on the article value the menu or button was made with.
    void openArticleOriginal(const Article& article);
    void copyArticleLink(const Article& article);
    void copyArticleHighlights(const Article& article);
    void editArticleTags(const Article& article);
    void beginRenaming(const Article& article);
    // The "Rename" alert again, on what the person typed into it and had not
    // confirmed when Quillmar ended.
    void resumeRenaming(const Article& article, const QString& typed);
    void archiveArticle(const Article& article);
    void putBackArticle(const Article& article);
    void toggleArticleStar(const Article& article);
    void queueArticle(const Article& article);
    void unqueueArticle(const Article& article);
    void deleteArticle(const Article& article);
    void refetchArticle(const Article& article);
    void reportArticleProblem(const Article& article);
    void shareArticle(const Article& article);
    // The list row's context menu and the toolbar's More menu for an article.
    Menu articleMenu(const Article& article);
    Menu moreMenu(const Article& article);

    // ---- Publication sections and the Daily shelf (publications.cpp) ----
    void setPublicationServices(PublicationServices services);
    void setDailyOperations(DailyShelfOperations operations);
    // A tap on a publication header.
    void togglePublicationFold(const QString& name);
    PublicationMenu publicationMenu(const PublicationHeaderRow& header);
    // The follow toggle: off at once; on waits for a feed and, when none is
    // found, opens the cannot-follow alert.
    void setPublicationFollowed(bool on, const QString& name, const std::optional<QUrl>& source);
    void askDeletePublication(const QString& name);
    // A drop of text on the header `name`; true when it was a shown
    // publication, which then moves before that header.
    bool dropPublication(const QStringList& items, const QString& name);
    void setDropTarget(bool targeted, const QString& name);
    // The alerts.
    qsizetype deletingPublicationCount() const;
    // Deletes every article of the publication, the selection cleared first.
    void confirmDeletePublication();
    void dismissDeletePublication();
    void dismissCannotFollow();
    // The publication headers on screen: each source not yet paced is
    // measured once; a header that leaves the screen drops its answer.
    void headersShown(const QList<QUrl>& sources);
    // Pace measurements waited on now (tests, the probe).
    QStringList paceWaits() const;
    // The Daily shelf's steps the list's rows and menus call (daily_shelf.h).
    void tapDaily(const DailyRead& item) { m_shelf->tap(item); }
    void saveDaily(const DailyRead& item) { m_shelf->save(item); }
    // Fetches the suggestion as a preview and shows it in the reader.
    void openDailyRead(const DailyRead& item) { m_shelf->open(item); }
    void praiseDaily(const QUrl& url) { m_shelf->praise(url); }
    void declineDaily(const DailyRead& item) { m_shelf->decline(item); }
    void openDailyInBrowser(const DailyRead& item) { m_shelf->openInBrowser(item); }
    void toggleDailyFold() { m_shelf->toggleFold(); }

signals:
    // A measured publisher's pace is recorded: headers may now show "Latest".
    void paceLearned();
    // The change that follows runs inside this animation.
    void motion(ListMotion motion);
    // `scrollTarget` changed to this id: scroll its row into view (with
    // motion::scroll); an article not in the rows scrolls nowhere.
    void scrollRequested(const QString& id);
    // An item of a paste or drop was classified and taken in.
    void tookIn(Intake intake);

private:
    std::optional<Article> selectedArticle() const;
    void focusList();
    void archiveOrPutBack(const QString& id);
    bool guarded() const;
    QCoro::Task<> takeInTurn(QList<DroppedItem> items);
    // The article's file `<id>.md` when it is on disk.
    std::optional<QString> problemAttachment(const QString& id) const;
    void toggleQueued(const QString& id);
    void toggleAudio(const QString& id);
    QCoro::Task<> followInTurn(QString name, QUrl source);
    QCoro::Task<> learnPace(QUrl source);

    WindowState& m_state;
    QPointer<Library> m_library;
    Services m_services;
    OutsideOpener m_opener;
    std::optional<QString> m_scrollTarget;
    CommandServices m_commands;
    PublicationServices m_follows;
    DailyShelf* m_shelf = nullptr;
    std::optional<qsizetype> m_shownArticles; // library articles at the last rows
    // Next and Previous: the last step, so the step straight back returns
    // to the row it came from.
    struct Step {
        QString from;
        QString to;
        int step = 0;
    };
    std::optional<Step> m_lastStep;
    // The result chosen with ↓ and ↑ in the search field, with the text it
    // was chosen from.
    struct SearchChoice {
        QString query;
        QString id;
    };
    std::optional<SearchChoice> m_searchChoice;
    QSet<QString> m_paceWaits;   // sources measured for headers on screen
    QSet<QString> m_headersShown;
    // The highlight groups as the list's articles and the search last gave
    // them: asked for several times at each change, made from every article.
    struct GroupsMade {
        quint64 revision = 0;
        QString query;
        QList<HighlightGroup> groups;
    };
    std::optional<GroupsMade> m_groups;
};

} // namespace quillmar
