/*
 * Sends a notification over the session bus, either without waiting or blocking for a limited
 * time. Both ways build the same message, and both give up quietly when the bus is not connected.
 */
#include "app/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace quillmar {

namespace {

QDBusMessage noticeMessage(const QString& text)
{
    QDBusMessage notify =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The call's signature follows from these C++ types, so the casts to uint and int matter. Id 0
    // replaces no earlier notice, and -1 leaves the time on screen to the service.
    notify.setArguments({QStringLiteral("Quillmar"), uint(0), QStringLiteral("com.brackenshore.Quillmar"),
                         QStringLiteral("Quillmar"), text, QStringList(), QVariantMap(), int(-1)});
    // The bus is not to start a notification service just for this.
    notify.setAutoStartService(false);
    return notify;
}

} // namespace

void showDesktopNotice(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QDBusMessage notify = noticeMessage(text);
    // Nobody waits for the answer: a missing service is no error of ours.
    bus.asyncCall(notify);
}

void showDesktopNoticeAndWait(const QString& text, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The reply is dropped, so a timeout or an error goes unreported too.
    if (bus.isConnected())
        bus.call(noticeMessage(text), QDBus::Block, timeoutMs);
}

} // namespace quillmar
