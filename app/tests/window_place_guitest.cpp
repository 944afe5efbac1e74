// The secondary windows open near the main window and inside its screen. A
// child copy of this program shows them on a private Xvfb screen of 1440x900
// with the main window in its lower right corner, where a window placed by
// the window manager's own rules ran off the screen's foot.
#include "app/views/settings_view.h"
#include "app/views/shortcuts_view.h"
#include "app/views/window_place.h"
#include "store/library.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Set only in the child's environment. Child skips without it and the parent test skips with it,
// so one binary plays both parts and a child never starts another.
constexpr const char* placeChildFlag = "QUILLMAR_WINDOW_PLACE_CHILD";

} // namespace

TEST(WindowPlace, NearTheMainWindowAndInsideTheScreen)
{
    const QRect screen(0, 0, 1440, 900);
    struct Case {
        const char* name;
        QRect main;
        QSize size;
        QRect place;
    };
    // In the first case the main window spans x 300 to 1099, whose whole-number centre is 699, so
    // a width of 500 starts at 699 - 250 = 449 and the top is 100 + 60 = 160. In the second, 480 +
    // 60 = 540 would leave a height of 590 past the foot, so the top rises to 900 - 590 = 310.
    const Case cases[] = {
        {"room all round: centred across the main window, below its top", {300, 100, 800, 600}, {500, 400},
         {449, 160, 500, 400}},
        {"main window low on the right: moved up and in", {900, 480, 540, 420}, {460, 590}, {939, 310, 460, 590}},
        {"main window off the left edge", {-300, 0, 400, 300}, {500, 300}, {0, 60, 500, 300}},
        {"taller than the screen: its top stays on it", {0, 0, 800, 600}, {500, 1000}, {149, 0, 500, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeNear(c.main, c.size, screen), c.place) << c.name;
}

// The child: the main window low on the right, then Settings and Keyboard
// Shortcuts as their menu items open them.
TEST(WindowPlace, Child)
{
    if (qEnvironmentVariableIsEmpty(placeChildFlag))
        GTEST_SKIP() << "run by WindowPlace.SecondaryWindowsOpenOnTheScreenNearTheMainWindow";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A different size means this is not the screen the parent started, and the checks below would
    // prove nothing.
    ASSERT_EQ(screen, QRect(0, 0, 1440, 900));
    QTemporaryDir dir;
    Library library(dir.path());
    QMainWindow main;
    main.setGeometry(QRect(900, 480, 520, 400));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();

    QWidget* windows[] = {&SettingsView::open(library), &ShortcutsView::open()};
    for (QWidget* window : windows) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        std::printf("%s %d,%d %dx%d\n", window->metaObject()->className(), frame.x(), frame.y(), frame.width(),
                    frame.height());
        EXPECT_TRUE(screen.contains(frame)) << window->metaObject()->className();
        // Near means that the two frames overlap, by however little.
        EXPECT_TRUE(frame.intersects(main.frameGeometry())) << window->metaObject()->className() << " is not near";
    }
}

TEST(WindowPlace, SecondaryWindowsOpenOnTheScreenNearTheMainWindow)
{
    if (!qEnvironmentVariableIsEmpty(placeChildFlag))
        GTEST_SKIP();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        // On CI a missing Xvfb fails, since a skip there would hide that the test no longer runs.
        if (qgetenv("CI") == "true")
            FAIL() << "Xvfb is needed (tools/setup.sh installs it)";
        GTEST_SKIP() << "no Xvfb here";
    }
    QProcess server;
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output once it is ready, so the read below is also the wait for its start.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1440x900x24")});
    ASSERT_TRUE(server.waitForReadyRead(20000)) << "Xvfb did not start";
    QByteArray number = server.readAllStandardOutput();
    // The number may arrive in pieces and ends with a newline. Stopping early could take "12" for
    // "1" and reach another display.
    while (!number.contains('\n') && server.waitForReadyRead(20000))
        number += server.readAllStandardOutput();
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // Declared after the server, so when an assertion returns early the child is ended before the
    // display it draws on.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(placeChildFlag), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowPlace.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << said.constData() << child.readAllStandardError().constData();
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also exits with
    // 0 but reports 0 tests passed.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
    server.terminate();
    server.waitForFinished(5000);
}
