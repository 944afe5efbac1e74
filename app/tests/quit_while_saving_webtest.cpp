// Quitting while a link that a later launch handed over is still being
// saved: the running window (wired as the program wires it) takes the link
// from a real launch of the quillmar program, then Ctrl+Q goes into the live
// window, or a termination signal to this process; once or twice. The library folder is read after the
// next start.
#include "app/intents.h"
#include "app/launch_flags.h"
#include "app/quit_signals.h"
#include "app/running_instance.h"
#include "app/views/app_wiring.h"
#include "app/views/instance_wiring.h"
#include "app/views/main_scene.h"
#include "app/views/quit_after_saves.h"
#include "app/views/services.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;
using quillmar::testing::testDeadlineMs;

namespace {

const QString kQuitWhileSavingProgram = QStringLiteral(QUILLMAR_PROGRAM);

class QuitWhileSavingDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

const QByteArray kHandedPage = "<html><head><title>Handed over late</title></head><body><article><p>A page that "
                               "a later launch handed over just before the person quit the running Quillmar, "
                               "which had to save it first or keep it for its next start.</p></article></body>"
                               "</html>";

// The note the window shows while the quit waits, if it shows.
QString quitNoteText()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box->text();
    return {};
}

enum class QuitBy { ctrlQ, signal };

struct QuitCase {
    const char* name;
    QuitBy by;
    bool quitAgain; // a second quit while the quit waits: now, the link kept
    int signal = SIGTERM;
    int signalAgain = SIGTERM;
};

class QuitWhileSaving : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QFile::remove(QuitAfterSaves::keptLinksPath());
    }
    void TearDown() override
    {
        QFile::remove(QuitAfterSaves::keptLinksPath());
        Defaults::shared().resetForTesting();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QTemporaryDir dir;
    QTemporaryDir runtime;
    QByteArray oldRuntime;
    QuitWhileSavingDesktop desktop;
    LocalHttpServer server;
};

} // namespace

TEST_P(QuitWhileSaving, ALinkHandedOverIsSavedOrKeptAndTheLaunchIsToldWhich)
{
    const QuitCase c = GetParam();
    // The page answers late; kept, later than the quit.
    LocalHttpServer::Response late = LocalHttpServer::Response::html(kHandedPage);
    late.delayMs = c.quitAgain ? 8000 : 3000;
    server.route(QStringLiteral("/late"), late);
    const QUrl address = server.url(QStringLiteral("/late"));

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    launch.setProcessEnvironment(environment);

    QString note;
    int code = -1;
    {
        auto library = std::make_unique<Library>(dir.path());
        connectServices(*library);
        RunningInstance instance(RunningInstance::Transport::Socket);
        ASSERT_TRUE(instance.claim());
        Intents intents([&library] { return library.get(); });
        MainScene scene([&] {
            auto* window = new MainWindow(library.get(), &desktop);
            window->setAnimated(false);
            wireMainWindow(*window, *library);
            return window;
        });
        QuitAfterSaves quit([&library] { return library.get(); }, scene);
        wireRunningInstance(instance, scene, intents, &quit);
        quitOnTerminationSignals(*qApp);

        QTimer steps;
        steps.setInterval(50);
        int step = 0;
        const auto quitOnce = [&] {
            if (c.by == QuitBy::signal)
                ::kill(::getpid(), step < 3 ? c.signal : c.signalAgain);
            else if (MainWindow* window = scene.window())
                QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        };
        QObject::connect(&steps, &QTimer::timeout, [&] {
            MainWindow* window = scene.window();
            if (step == 0 && window && window->isVisible() && !window->isActiveWindow()) {
                window->activateWindow();
            } else if (step == 0 && window && window->isActiveWindow()) {
                launch.start(kQuitWhileSavingProgram, {QStringLiteral("--save-link"), address.toString()});
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/late")) > 0) {
                // The page is being saved: the person quits.
                step = 2;
                quitOnce();
            } else if (step == 2 && !quitNoteText().isEmpty()) {
                note = quitNoteText();
                step = 3;
                if (c.quitAgain)
                    quitOnce();
            }
        });
        QTimer::singleShot(0, [&] {
            scene.ensure();
            steps.start();
        });
        QObject guard;
        QTimer::singleShot(testDeadlineMs(120000), &guard, [] { QCoreApplication::exit(3); });
        code = QApplication::exec();
        steps.stop();
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(note, QStringLiteral("Quillmar quits once the page being saved is in."));

    // It may have ended while the window was still up.
    ASSERT_TRUE(launch.state() == QProcess::NotRunning || launch.waitForFinished(testDeadlineMs(30000)));
    const QByteArray said = launch.readAllStandardOutput();
    const QByteArray complained = launch.readAllStandardError();
    EXPECT_FALSE(complained.contains(kNotAnsweringText.toUtf8())) << complained.toStdString();
    if (c.quitAgain) {
        EXPECT_EQ(launch.exitCode(), kExitSaveKept) << complained.toStdString();
        EXPECT_EQ(said, kSaveKeptDialog.toUtf8() + '\n');
        EXPECT_FALSE(Library(dir.path()).articleForURL(address)) << "not saved in this run";
    } else {
        EXPECT_EQ(launch.exitCode(), kExitDone) << complained.toStdString();
        EXPECT_EQ(said, "Saved: Handed over late.\n");
    }

    // The next start; the page now answers at once.
    server.route(QStringLiteral("/late"), LocalHttpServer::Response::html(kHandedPage));
    {
        auto library = std::make_unique<Library>(dir.path());
        connectServices(*library);
        MainScene scene([&] {
            auto* window = new MainWindow(library.get(), &desktop);
            window->setAnimated(false);
            wireMainWindow(*window, *library);
            return window;
        });
        MainWindow& window = scene.ensure();
        window.startUp(LaunchOptions{});
        saveKeptLinks(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return library->articleForURL(address).has_value(); },
                                    testDeadlineMs(60000)));
        library->flushWrites();
    }
    const std::optional<Article> saved = Library(dir.path()).articleForURL(address);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QStringLiteral("Handed over late"));
    EXPECT_FALSE(QFile::exists(QuitAfterSaves::keptLinksPath()));
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitWhileSaving,
                         ::testing::Values(QuitCase{"CtrlQ", QuitBy::ctrlQ, false},
                                           QuitCase{"SIGTERM", QuitBy::signal, false},
                                           QuitCase{"CtrlQTwice", QuitBy::ctrlQ, true},
                                           QuitCase{"SIGTERMTwice", QuitBy::signal, true},
                                           QuitCase{"SIGINTThenSIGHUP", QuitBy::signal, true, SIGINT, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });
