#pragma once

// Quitting while pages are being saved. A quit (the Quit command, a
// termination signal, the last window closed) waits for the saves under way,
// with a note on the main window that says so, for at most kQuitSavesWaitMs.
// A second quit, the note's "Quit Now" or the end of that time quits at once:
// each link still being saved is then kept, and the next start saves it. A
// later launch still waiting for its link is told which of the two it was.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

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

    // Whether a quit is waiting for saves now (tests).
    bool waiting() const { return m_waiting; }

    // The file the links still being saved at the last quit are kept in.
    static QString keptLinksPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList linksInFlight() const;
    void check();
    void keepAndQuit();
    void showNote(int count);

    std::function<Library*()> m_library;
    QPointer<MainScene> m_scene;
    struct Launch {
        int ticket;
        QUrl address;
        std::function<void()> quitFirst;
    };
    QList<Launch> m_launches;
    int m_tickets = 0;
    bool m_waiting = false;
    bool m_quitting = false;
    QTimer* m_check = nullptr;
    QTimer* m_bound = nullptr;
    QPointer<QMessageBox> m_note;
};

// Saves, through the window, the links the last quit kept, and forgets them.
void saveKeptLinks(MainWindow& window);

} // namespace quillmar
