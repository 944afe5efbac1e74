// The desktop's colour scheme through a stand-in portal on a private
// message bus, so no test depends on the desktop it runs in.
#include "platform/defaults.h"
#include "platform/look/appearance.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Stands in for the settings portal on the bus. The class info gives the interface name that
// callers address, and QDBusContext gives Read access to the call it is answering, which a delayed
// reply needs.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // 1 asks for dark and 2 for light. Set before the portal's thread starts, which then reads it.
    uint scheme = 1;
    // A portal the bus starts on demand answers only once it has started.
    int answerAfterMs = 0;

public slots:
    // Older portals answer Read with the value wrapped twice.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant());
        const QDBusVariant value(QVariant::fromValue(QDBusVariant(scheme)));
        if (answerAfterMs > 0) {
            // Turns off the automatic reply, so the value returned below is not sent. The reply
            // and the connection are taken now because the context is valid only during the call;
            // the timer then sends from its own copies.
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(QVariant::fromValue(value));
            QTimer::singleShot(answerAfterMs, this, [reply, bus = connection()] { bus.send(reply); });
        }
        return value;
    }
};

class Portal : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        // Without forking the daemon stays the child process that TearDown can end. It prints its
        // address on standard output, where the line is read below.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon is part of the setup";
        ASSERT_TRUE(daemon.waitForReadyRead(10000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }

    void TearDown() override
    {
        // Connections are kept by name, and connecting again under a known name returns the old
        // one. Both names must be released so that the next test reaches its own daemon.
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("watcher");
        // The thread must have finished before its QThread is destroyed. In a test that never
        // started it, wait returns at once.
        portalThread.quit();
        portalThread.wait();
        daemon.terminate();
        daemon.waitForFinished(10000);
        Defaults::shared().resetForTesting();
        // An applied appearance leaves its colours in the application palette; a default palette
        // removes them.
        QGuiApplication::setPalette(QPalette());
    }

    // The portal answers from a thread of its own: the watcher's first read
    // blocks the main thread until the answer comes.
    QDBusConnection startPortal(uint scheme)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "portal");
        portal.scheme = scheme;
        // The portal changes threads before the thread runs and before the object is registered,
        // so calls from the bus are handled there from the first one on.
        portal.moveToThread(&portalThread);
        portalThread.start();
        // Expectations here, since the asserting macros work only in functions that return
        // nothing.
        EXPECT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
        EXPECT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        return bus;
    }

    // Sends the signal a portal emits when a setting changes. The scheme is wrapped in one variant
    // here, not in two as in the answer to Read.
    void announce(QDBusConnection bus, uint scheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        bus.send(signal);
    }

    QProcess daemon;
    QString address;
    QThread portalThread;
    FakePortal portal;
};

} // namespace

TEST_F(Portal, TheDesktopSchemeDecidesUntilTheSettingSaysOtherwise)
{
    // The portal has to be on the bus before the watcher is made, because the scheme is expected
    // right after construction.
    QDBusConnection portalBus = startPortal(1);
    SystemAppearance appearance{QDBusConnection::connectToBus(address, "watcher")};
    EXPECT_EQ(appearance.portalScheme(), 1u);
    EXPECT_EQ(appearance.current(), Appearance::dark);

    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    announce(portalBus, 2);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(appearance.current(), Appearance::light);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).name(), "#e6e7ea") << "the palette followed";

    Defaults::shared().setValue("appearance", "dark");
    EXPECT_EQ(appearance.current(), Appearance::dark);
    // Light and then dark are announced while the setting says dark. The wait lets a change arrive
    // before the check, which must still find dark.
    announce(portalBus, 2);
    announce(portalBus, 1);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(appearance.current(), Appearance::dark);
}

TEST_F(Portal, APortalThatAnswersLateIsHeardWhenItAnswers)
{
    // The delay has to outlast the time the watcher waits at its start, since no scheme is
    // expected right after it.
    portal.answerAfterMs = 600;
    QDBusConnection portalBus = startPortal(1);
    QWidget window;
    window.show();
    SystemAppearance appearance{QDBusConnection::connectToBus(address, "watcher")};
    appearance.apply("system");
    EXPECT_EQ(appearance.portalScheme(), std::nullopt) << "the first window does not wait for the answer";
    EXPECT_NE(QGuiApplication::palette().color(QPalette::Window).name(), "#1c1612") << "meanwhile the platform's palette";

    // Created after apply, so a signal from that call cannot end the wait in place of the late
    // answer.
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    ASSERT_TRUE(changed.wait(10000)) << "the answer came";
    EXPECT_EQ(appearance.portalScheme(), 1u);
    EXPECT_EQ(appearance.current(), Appearance::dark);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).name(), "#1c1612");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.palette().color(QPalette::Window).name() == "#1c1612"; }))
        << "the window turned dark";

    // The desktop's later word still counts.
    announce(portalBus, 2);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(appearance.current(), Appearance::light);
}

TEST_F(Portal, WithoutAPortalThePaletteDecides)
{
    // The bus is there but nobody owns the portal's name, so the read has to fail and leave the
    // scheme empty.
    SystemAppearance appearance{QDBusConnection::connectToBus(address, "watcher")};
    EXPECT_EQ(appearance.portalScheme(), std::nullopt);
    // Worked out from the running platform's palette, so the test holds under a light or a dark
    // theme.
    const bool darkPalette = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    EXPECT_EQ(appearance.current(), darkPalette ? Appearance::dark : Appearance::light);
}

#include "portal_test.moc"
