#include "app/views/front_window.h"

#include <QGuiApplication>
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

// The visible modal window that blocks `window`, if any; the one shown
// last when several do.
QWindow* blockerOf(QWindow* window)
{
    QWindow* newest = QGuiApplication::modalWindow();
    QWindow* found = nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* modal : windows) {
        if (!modal->isVisible() || modal->modality() == Qt::NonModal || isOwnedBy(window, modal))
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
    // Each step moves to a window shown later than the last: a few suffice.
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
