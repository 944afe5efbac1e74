#pragma once

// Quitting while pages a person asked for are being saved. A quit (the Quit
// command, a termination signal, the last window closed) waits for those
// saves, with a note on the main window that says so, for at most
// kQuitSavesWaitMs; saves nobody waits for (a follow's arrivals, the
// built-in links) do not hold it. A second quit, the note's "Quit Now" or the
// end of that time quits at once: each link still being saved is then kept,
// and the next start saves it, as it does a link whose page failed while the
// quit waited (nobody saw that failure). A later launch still waiting for its
// link is told which it was. A launch of Quillmar while the quit waits turns
// it back (the person wants Quillmar); a book or PDF being added is waited
// for too, and Quit Now does not add it. The links handed over from outside are written
// down as they come (app/link_journal.h); a quit does not wait to keep them.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <QCoroTask>

class QMessageBox;
class QTimer;

namespace quillmar {

class Library;
class MainScene;
class MainWindow;

// Each page gets its extractor's full time (30 s, and 10 s for its last
// answer); a quit does not wait longer than that in all.
constexpr int kQuitSavesWaitMs = 45000;

// What a later launch is told when Quillmar quit before its page was saved.
inline const QString kSaveKeptDialog =
    QStringLiteral("Quillmar quit before the page was saved; it saves it when it starts again.");

class QuitAfterSaves final : public QObject {
    Q_OBJECT
public:
    // Watches the application's quit for the library `library` answers and
    // the window of `scene`.
    QuitAfterSaves(std::function<Library*()> library, MainScene& scene, QObject* parent = nullptr);
    ~QuitAfterSaves() override;

    // A save asked by another program: waited for at quit like the others,
    // and `quitFirst` runs when Quillmar quits before it ended. The answer
    // is the ticket for `ended`.
    int waitingLaunch(const QUrl& address, std::function<void()> quitFirst);
    void ended(int ticket);
    // The failure of the page at `address` was told to the one who asked:
    // a quit waiting for it does not keep it.
    void failureTold(const QUrl& address);

    // A launch of Quillmar (a click on its icon, a link to open) while a quit
    // waits for its saves: the person wants Quillmar, so the quit is turned
    // back, its note goes, and the saves go on as before it. False when no
    // quit waits (one that has gone on is not turned back).
    bool turnBack();

    // Whether a quit is waiting for saves now, and whether one has gone on
    // to end the application.
    bool waiting() const { return m_waiting; }
    bool quitting() const { return m_quitting; }

    // The file the links still to be saved are kept in.
    static QString keptLinksPath();

signals:
    // The quit goes on to end the application: nothing holds it any more.
    void goesOn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList linksInFlight() const;
    // What is still being saved or added, in the words of the note.
    struct InFlight {
        int pages = 0;
        int files = 0;
    };
    InFlight inFlight() const;
    // Keeps the links of the rows waited for whose pages failed meanwhile.
    void keepFailed();
    void check();
    void keepAndQuit();
    void showNote(InFlight counts);

    std::function<Library*()> m_library;
    QPointer<MainScene> m_scene;
    struct Launch {
        int ticket;
        QUrl address;
        std::function<void()> quitFirst;
    };
    QList<Launch> m_launches;
    // The rows the quit waits for, by id, with their addresses.
    QHash<QString, QUrl> m_waitedRows;
    int m_tickets = 0;
    bool m_waiting = false;
    bool m_quitting = false;
    QTimer* m_check = nullptr;
    QTimer* m_bound = nullptr;
    QPointer<QMessageBox> m_note;
};

// What the quit's note says while it waits for `pages` web pages being
// saved and `files` books or PDFs being added: its text and what Quit Now
// does. Quit Now keeps a page's link for the next start; a file being added
// is not added (the next start names it).
struct QuitNote {
    QString text;
    QString quitNow;
};
QuitNote quitNoteFor(int pages, int files);

// Saves, through the window, the links written down (and `unkept`, links
// this start was given that could not be written down); each is struck out
// once its article is in the library, or its failure shows in the window.
void saveKeptLinks(MainWindow& window, QuitAfterSaves* quit, const QStringList& unkept = {});
// Saves one address handed over from outside as saveKeptLinks does.
QCoro::Task<> saveHandedLink(MainWindow& window, QString address, QPointer<QuitAfterSaves> quit);

} // namespace quillmar
