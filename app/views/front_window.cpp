#include "app/views/front_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillmar {

namespace {

QWindow* parentOrTransient(QWindow* window)
{
    return window->parent() ? window->parent() : window->transientParent();
}

// Whether `modal` leaves `window` alone: it is the window itself or one it
// opened (a dialog of the dialog).
bool isOwnedBy(QWindow* window, QWindow* modal)
{
    return window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients);
}

const char* const kBlocked = "quillmarBlockedByModal";

// The toolkit tells each window when a modal one starts and stops blocking
// it; its word is kept on the window. Two sheets over one window each hang
// from it, so the walk below alone would find each blocking the other; the
// toolkit lets the one shown last take the keys, and so must we.
class BlockedWatch final : public QObject {
public:
    static void install()
    {
        static BlockedWatch* watch = nullptr;
        if (watch || !qGuiApp)
            return;
        watch = new BlockedWatch;
        watch->setParent(qGuiApp);
        qGuiApp->installEventFilter(watch);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            if (auto* window = qobject_cast<QWindow*>(watched))
                window->setProperty(kBlocked, event->type() == QEvent::WindowBlocked);
        return false;
    }
};

bool isBlocked(QWindow* window)
{
    return window->property(kBlocked).toBool();
}

// The visible modal window in front of `window` that blocks it and that
// nothing blocks in turn; the one shown last when several do.
QWindow* blockerOf(QWindow* window)
{
    if (!isBlocked(window))
        return nullptr;
    QWindow* newest = QGuiApplication::modalWindow();
    QWindow* found = nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* modal : windows) {
        if (!modal->isVisible() || modal->modality() == Qt::NonModal || isBlocked(modal) || isOwnedBy(window, modal))
            continue;
        bool blocks = modal->modality() == Qt::ApplicationModal;
        // A window-modal one blocks the windows it hangs from.
        for (QWindow* w = parentOrTransient(modal); w && !blocks; w = parentOrTransient(w))
            blocks = isOwnedBy(window, w);
        if (!blocks)
            continue;
        if (modal == newest)
            return modal;
        found = modal;
    }
    return found;
}

} // namespace

QWindow* frontWindowOver(QWindow* window)
{
    BlockedWatch::install();
    // A window nothing blocks is in front; a few steps reach one.
    for (int hops = 0; window && hops < 16; ++hops) {
        QWindow* blocker = blockerOf(window);
        if (!blocker)
            return window;
        window = blocker;
    }
    return window;
}

void raiseToFront(QWidget& window)
{
    // A minimized window comes back as it was before, maximized or not.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    QWindow* own = window.windowHandle();
    QWindow* front = frontWindowOver(own);
    if (!front || front == own) {
        window.activateWindow();
        return;
    }
    front->raise();
    front->requestActivate();
}

void keepFocusOnFrontWindow()
{
    static bool installed = false;
    if (installed || !qGuiApp)
        return;
    installed = true;
    BlockedWatch::install();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* focused) {
        if (!focused)
            return;
        QPointer<QWindow> front = frontWindowOver(focused);
        if (!front || front == focused)
            return;
        front->raise();
        front->requestActivate();
    });
}

} // namespace quillmar
