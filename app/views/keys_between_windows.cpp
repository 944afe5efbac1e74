#include "app/views/keys_between_windows.h"

#include "platform/log.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWindow>

// The entry QtTest also uses to hand a key to a window as the platform does,
// so the window's shortcuts see it first; exported by QtGui.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text, bool autorepeat, ushort count);

namespace quillmar {
namespace {

// A key held this long with no window taking the focus goes to the window
// that has it then, if any.
constexpr int kHeldKeyLimitMs = 1500;

struct HeldKey {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autorepeat;
    ushort count;
};

class KeysBetweenWindows final : public QObject {
public:
    explicit KeysBetweenWindows(QGuiApplication& application) : QObject(&application)
    {
        setObjectName(QStringLiteral("keysBetweenWindows"));
        m_limit.setSingleShot(true);
        m_limit.setInterval(kHeldKeyLimitMs);
        connect(&m_limit, &QTimer::timeout, this, [this] { handOver(QGuiApplication::focusWindow()); });
        connect(&application, &QGuiApplication::focusWindowChanged, this, &KeysBetweenWindows::handOver);
        application.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || window->isVisible() || m_handing)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // A release whose press went in before the window closed (the
        // Escape that closed it) is no one else's.
        if (event->type() == QEvent::KeyRelease && !m_pressed.contains(key->key()))
            return false;
        if (event->type() == QEvent::KeyPress)
            m_pressed.append(key->key());
        else
            m_pressed.removeOne(key->key());
        m_held.append({event->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count())});
        m_limit.start();
        return true;
    }

private:
    void handOver(QWindow* window)
    {
        if (m_held.isEmpty() || !window || !window->isVisible())
            return;
        m_limit.stop();
        const QList<HeldKey> held = std::exchange(m_held, {});
        m_pressed.clear();
        logLine(QStringLiteral("keys"), QStringLiteral("%1 key event(s) typed as a window closed go to the next one")
                                            .arg(held.size()));
        QPointer<QWindow> target(window);
        m_handing = true;
        for (const HeldKey& key : held) {
            if (!target)
                break;
            qt_handleKeyEvent(target, key.type, key.key, key.modifiers, key.text, key.autorepeat, key.count);
        }
        m_handing = false;
    }

    QList<HeldKey> m_held;
    QList<int> m_pressed;
    QTimer m_limit;
    bool m_handing = false;
};

} // namespace

void keepKeysBetweenWindows(QGuiApplication& application)
{
    if (application.findChild<KeysBetweenWindows*>(QStringLiteral("keysBetweenWindows"), Qt::FindDirectChildrenOnly))
        return;
    new KeysBetweenWindows(application);
}

} // namespace quillmar
