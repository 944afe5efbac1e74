// The menu keys typed with Shift and a digit, as a real X server delivers
// them: the keymap turns Shift+1 into "!", which QTest would not show. A
// child copy of this program puts a window with the menu bar on a private
// Xvfb; xdotool types the keys there, and the child prints the commands
// that reached it.
#include "app/menu_bar.h"
#include "app/views/menu_bar_view.h"
#include "platform/notification_center.h"
#include "platform/testing/ci.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

using namespace quillmar;

namespace {

constexpr const char* childFlag = "QUILLMAR_X_KEYS_CHILD";

// Reads the process's output until `wanted` shows, the process ends or the
// deadline passes. What it wrote right before it ended counts: that output
// may come in with the news of its end.
bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& wanted, QDeadlineTimer deadline)
{
    for (;;) {
        seen += process.readAllStandardOutput();
        if (seen.contains(wanted))
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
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
    // Until both commands came or the parent stops waiting for them: it
    // closes this side's input then, or its end does.
    bool parentDone = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            parentDone = true;
            input.setEnabled(false);
        }
    });
    std::printf("window %llu\nready\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    while (got.size() < 2 && !parentDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GE(got.size(), 2);
}

TEST(XKeys, ShiftDigitKeysReachTheirCommands)
{
    if (!qEnvironmentVariableIsEmpty(childFlag))
        GTEST_SKIP();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
        if (quillmar::testing::underCi())
            FAIL() << "Xvfb and xdotool are needed (tools/setup.sh installs them)";
        GTEST_SKIP() << "no Xvfb or xdotool here";
    }

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
    QByteArray number;
    // The starts of the server and the child, and the keys' way through them,
    // are given the time of a busy machine; the commands are waited for.
    const int deadline = quillmar::testing::testDeadlineMs(20000);
    ASSERT_TRUE(waitForOutput(server, number, "\n", QDeadlineTimer(deadline))) << "Xvfb did not start";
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
    ASSERT_TRUE(waitForOutput(child, seen, "ready\n", QDeadlineTimer(deadline)))
        << seen.constData() << child.readAllStandardError().constData();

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
    ASSERT_TRUE(typing.waitForFinished(deadline));
    EXPECT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().constData();

    EXPECT_TRUE(waitForOutput(child, seen, "command showHighlights\n", QDeadlineTimer(deadline)))
        << seen.constData() << child.readAllStandardError().constData();
    EXPECT_TRUE(seen.contains("command showArchive\ncommand showHighlights\n")) << seen.constData();
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(deadline));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << seen.constData() << child.readAllStandardError().constData();
    server.terminate();
    server.waitForFinished(deadline);
}
