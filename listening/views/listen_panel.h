#pragma once

// The listen popover's content: one button that listens, pauses or carries
// on, a stop button while something is read, the speed menu, and below a
// rule the queue view. Keeps no state: it reads the speaker and the
// `voiceSpeed` setting at every redraw and calls the speaker or the window's
// play action. Main thread only.

#include "listening/views/queue_view.h"
#include "store/article.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace quillmar {

class AudioPlayer;
class Library;
class Speaker;

// The speed menu's plain look: a borderless button with no arrow that opens
// its menu on press.
class QuietMenu final : public QToolButton {
    Q_OBJECT
public:
    explicit QuietMenu(QWidget* parent = nullptr);
};

class ListenPanel final : public QWidget {
    Q_OBJECT
public:
    using Play = QueueView::Play;

    // `maker`: the queue's audio maker (none: the shared one).
    ListenPanel(Library& library, Speaker& speaker, std::optional<Article> article, Play play, AudioPlayer& player,
                QWidget* parent = nullptr, AudioMaker* maker = nullptr);

    void refresh();

    QToolButton* mainButton() const { return m_main; }
    QToolButton* stopButton() const { return m_stop; }
    QuietMenu* speedMenu() const { return m_speed; }
    QueueView* queueView() const { return m_queue; }

private:
    void fillSpeeds();

    QPointer<Library> m_library;
    Speaker& m_speaker;
    std::optional<Article> m_article;
    QToolButton* m_main = nullptr;
    QToolButton* m_stop = nullptr;
    QuietMenu* m_speed = nullptr;
    QMenu* m_speeds = nullptr;
    QWidget* m_rule = nullptr;
    QueueView* m_queue = nullptr;
};

} // namespace quillmar
