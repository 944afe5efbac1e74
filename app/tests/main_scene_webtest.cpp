#include "app/views/main_scene.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;

namespace {

class NoDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

} // namespace

// Closing the main window while another window (Settings here) stays open
// keeps the application; an activation then makes the main window again,
// and closing the last window ends the application.
TEST(MainScene, AClosedMainWindowIsMadeAgainAndTheLastWindowQuits)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    NoDesktop desktop;
    int built = 0;
    MainScene scene([&] {
        ++built;
        return new MainWindow(&library, &desktop);
    });
    QSignalSpy made(&scene, &MainScene::made);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    auto settings = std::make_unique<QWidget>();
    settings->show();

    // Run inside the application's loop: only there does closing the last
    // window end it.
    int lastAfterMain = -1;
    int lastAfterSecond = -1;
    QTimer::singleShot(0, [&] {
        MainWindow& first = scene.ensure();
        EXPECT_EQ(&scene.ensure(), &first) << "an open main window is raised, not made again";
        EXPECT_EQ(built, 1);
        QPointer<MainWindow> closed = &first;
        first.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull());
        EXPECT_EQ(scene.window(), nullptr);
        lastAfterMain = int(lastClosed.count());

        MainWindow& second = scene.ensure();
        EXPECT_EQ(built, 2);
        EXPECT_TRUE(second.isVisible());
        second.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lastAfterSecond = int(lastClosed.count());
        settings->close();
    });
    // A guard, should the application never end; it goes with this test,
    // so it never ends a later test's wait.
    QObject guard;
    QTimer::singleShot(20000, &guard, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(lastAfterMain, 0) << "Settings is still open";
    EXPECT_EQ(lastAfterSecond, 0);
    EXPECT_EQ(lastClosed.count(), 1);
    ASSERT_EQ(made.count(), 2);
    EXPECT_FALSE(made[0][1].toBool());
    EXPECT_TRUE(made[1][1].toBool()) << "the second is made again";
}

// The main window comes back at the size and place it had when the
// application quit, and when it was closed.
TEST(MainScene, TheMainWindowComesBackAtItsSizeAndPlace)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    NoDesktop desktop;
    const auto make = [&] { return new MainWindow(&library, &desktop); };
    const QRect quitAt(QPoint(70, 50), QSize(930, 610));
    {
        MainScene scene(make);
        QTimer::singleShot(0, [&] {
            MainWindow& window = scene.ensure();
            EXPECT_EQ(window.size(), QSize(1100, 760)) << "a first start has the default size";
            window.setGeometry(quitAt);
            QCoreApplication::quit();
        });
        QObject guard; // should the application never end
        QTimer::singleShot(20000, &guard, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(QApplication::exec(), 0);
    }
    Defaults::shared().flush();

    MainScene next(make);
    MainWindow& window = next.ensure();
    EXPECT_EQ(window.geometry(), quitAt);
    const QRect closedAt(QPoint(90, 40), QSize(800, 560));
    window.setGeometry(closedAt);
    window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(next.ensure().geometry(), closedAt);
}
