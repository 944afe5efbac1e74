#include "app/views/window_place.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillmar {

namespace {

// How far below the main window's top edge a secondary window starts.
constexpr int kBelowTop = 60;

QMainWindow* visibleMainWindow()
{
    if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow()))
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(widget); main && main->isVisible())
            return main;
    return nullptr;
}

} // namespace

QRect placeNear(const QRect& main, const QSize& size, const QRect& available)
{
    QRect place(QPoint(main.center().x() - size.width() / 2, main.top() + kBelowTop), size);
    if (place.right() > available.right())
        place.moveRight(available.right());
    if (place.bottom() > available.bottom())
        place.moveBottom(available.bottom());
    if (place.left() < available.left())
        place.moveLeft(available.left());
    if (place.top() < available.top())
        place.moveTop(available.top());
    return place;
}

void placeBesideMainWindow(QWidget& window)
{
    const QMainWindow* main = visibleMainWindow();
    QScreen* screen = main ? main->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window's own frame is unknown until it shows; the main window's
    // tells how large the window manager makes frames.
    QMargins frame;
    if (main) {
        const QRect outer = main->frameGeometry();
        const QRect inner = main->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    window.ensurePolished();
    // Not yet shown, a window not resized takes its size hint when it shows.
    const QSize inner = (window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint())
                            .expandedTo(window.minimumSize())
                            .boundedTo(window.maximumSize());
    const QSize size = inner + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect near = main ? main->frameGeometry()
                            : QRect(available.center() - QPoint(0, available.height() / 4), QSize(1, 1));
    window.setScreen(screen);
    // A top-level window's position is that of its frame.
    window.move(placeNear(near, size, available).topLeft());
}

} // namespace quillmar
