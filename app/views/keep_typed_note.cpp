#include "app/views/keep_typed_note.h"

#include "app/views/main_scene.h"
#include "reader/views/reader_bridge.h"
#include "window/views/main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <utility>

namespace quillmar {

KeepTypedNote::KeepTypedNote(MainScene& scene, QObject* parent) : QObject(parent), m_scene(&scene)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeepTypedNote::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit && event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    const bool quit = event->type() == QEvent::Quit && watched == QCoreApplication::instance();
    MainWindow* window = m_scene && event->type() == QEvent::Close ? m_scene->window() : nullptr;
    const bool close = window && watched == window;
    if ((!quit && !close) || m_passing)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (m_asking) {
        // Asked again while the page answers: the first one goes on once it
        // has, then a quit asked meanwhile, which a quit already under way
        // takes as "now".
        if (quit)
            m_quitAgain = true;
        return true;
    }
    if (quit) {
        keepThen([] { QCoreApplication::quit(); });
    } else {
        keepThen([window = QPointer<MainWindow>(window)] {
            if (window)
                window->close();
        });
    }
    return true;
}

void KeepTypedNote::keepThen(std::function<void()> next)
{
    m_asking = true;
    auto once = std::make_shared<std::function<void()>>([this, next = std::move(next)] {
        m_asking = false;
        m_passing = true;
        next();
        if (std::exchange(m_quitAgain, false))
            QCoreApplication::quit();
        m_passing = false;
    });
    auto* bound = new QTimer(this);
    bound->setSingleShot(true);
    // Never inside the event it holds back: a window does not close again
    // while it is closing.
    const auto finish = [this, once, bound = QPointer<QTimer>(bound)] {
        if (bound)
            bound->deleteLater();
        if (auto run = std::exchange(*once, nullptr))
            QTimer::singleShot(0, this, std::move(run));
    };
    connect(bound, &QTimer::timeout, this, finish);
    bound->start(kKeepTypedNoteWaitMs);
    ReaderBridge::shared().keepTypedNote(finish);
}

} // namespace quillmar
