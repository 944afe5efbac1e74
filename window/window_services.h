#pragma once

// The little of the desktop the window's logic touches, behind interfaces so
// the logic runs headless: tests give fakes with a virtual clock; the window
// gives the real clipboard, timers and opener.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmar {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The copied plain text, if any.
    virtual std::optional<QString> text() const = 0;
};

// Work queued on the main thread after a fixed delay (a focus move, the
// add-link row's idle check). A queued run is never cancelled; it checks
// the state it finds when it runs.
class Timers {
public:
    virtual ~Timers() = default;
    virtual void after(int milliseconds, std::function<void()> run) = 0;
};

// Timers of the event loop. Runs are dropped when `context` is gone.
class EventLoopTimers final : public Timers {
public:
    explicit EventLoopTimers(QObject* context) : m_context(context) {}
    void after(int milliseconds, std::function<void()> run) override;

private:
    QPointer<QObject> m_context;
};

// Opens an address with the desktop's default application.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void open(const QUrl& address) = 0;
};

} // namespace quillmar
