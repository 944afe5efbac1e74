#pragma once

// What is typed in the reader's note box before the application quits or
// the main window closes. A quit by any path (the Quit command, a
// termination signal, the last window closed) and a close of the main window
// first ask the page for the note being typed and wait for it, at most
// kKeepTypedNoteWaitMs, then go on as they were. A quit asked again while
// the page answers is not lost: it follows the first at once.

#include <QObject>
#include <QPointer>

#include <functional>

namespace quillmar {

class MainScene;

// A page answers in milliseconds; one that does not within this is stuck.
constexpr int kKeepTypedNoteWaitMs = 3000;

class KeepTypedNote final : public QObject {
    Q_OBJECT
public:
    // Watches the application's quit, and the closing of the window of `scene`.
    // Made after the other watchers of the quit, so that it is asked first.
    explicit KeepTypedNote(MainScene& scene, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks the page for its note, then runs `next` with the quit or the
    // close let through.
    void keepThen(std::function<void()> next);

    QPointer<MainScene> m_scene;
    bool m_asking = false;
    bool m_passing = false;
    // A quit came while the page was being asked.
    bool m_quitAgain = false;
};

} // namespace quillmar
