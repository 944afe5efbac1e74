// The menu keys typed with Shift and a digit, as a real X server delivers
// them: the keymap turns Shift+1 into "!", which QTest would not show. A
// child copy of this program puts a window with the menu bar on a private
// Xvfb; xdotool types the keys there, and the child prints the commands
// that reached it.
#include "app/menu_bar.h"
#include "app/views/menu_bar_view.h"
#include "platform/notification_center.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillmar;

namespace {

constexpr const char* childFlag = "QUILLMAR_X_KEYS_CHILD";

// Reads the process's output until `wanted` shows or the deadline passes.
bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& wanted, QDeadlineTimer deadline)
{
    while (!seen.contains(wanted)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        if (process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            seen += process.readAllStandardOutput();
    }
    return true;
}

} // namespace

// The child: the window, then one line per command until both arrived.
TEST(XKeys, Child)
{
    if (qEnvironmentVariableIsEmpty(childFlag))
        GTEST_SKIP() << "run by XKeys.ShiftDigitKeysReachTheirCommands";
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("quillmar-x-keys"));
    MenuBarView menus(window, {});
    QStringList got;
    QObject observer;
    NotificationCenter::shared().observe(QString::fromLatin1(readerCommandNotification), &observer,
                                         [&](const QVariant& object, const QVariantMap&) {
                                             const QString name = readerCommandName(object.value<ReaderCommand>());
                                             got.append(name);
                                             std::printf("command %s\n", qPrintable(name));
                                             std::fflush(stdout);
                                         });
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    std::printf("window %llu\nready\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 2, 20000);
}

TEST(XKeys, ShiftDigitKeysReachTheirCommands)
{
    if (!qEnvironmentVariableIsEmpty(childFlag))
        GTEST_SKIP();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
        if (qgetenv("CI") == "true")
            FAIL() << "Xvfb and xdotool are needed (tools/setup.sh installs them)";
        GTEST_SKIP() << "no Xvfb or xdotool here";
    }

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
    QByteArray number;
    ASSERT_TRUE(waitForOutput(server, number, "\n", QDeadlineTimer(20000))) << "Xvfb did not start";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childFlag), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=XKeys.Child")});
    QByteArray seen;
    ASSERT_TRUE(waitForOutput(child, seen, "ready\n", QDeadlineTimer(20000))) << child.readAllStandardError().constData();

    // The child names its window: a search of the server's windows could
    // meet one the toolkit is just taking down.
    const qsizetype at = seen.indexOf("window ");
    ASSERT_GE(at, 0);
    const QByteArray id = seen.mid(at + 7, seen.indexOf('\n', at) - at - 7);
    QProcess typing;
    typing.setProcessEnvironment(environment);
    typing.start(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(id),
                           QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+1"),
                           QStringLiteral("ctrl+shift+2")});
    ASSERT_TRUE(typing.waitForFinished(20000));
    EXPECT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().constData();

    EXPECT_TRUE(waitForOutput(child, seen, "command showHighlights\n", QDeadlineTimer(20000))) << seen.constData();
    EXPECT_TRUE(seen.contains("command showArchive\ncommand showHighlights\n")) << seen.constData();
    child.waitForFinished(20000);
    server.terminate();
    server.waitForFinished(5000);
}
