// Quitting while a link that a later launch handed over is still being
// saved: the running window (wired as the program wires it) takes the link
// from a real launch of the quillmar program, then Ctrl+Q goes into the live
// window, or a termination signal to this process; once or twice. The library folder is read after the
// next start.
#include "app/intents.h"
#include "app/link_journal.h"
#include "app/launch_flags.h"
#include "app/quit_signals.h"
#include "app/running_instance.h"
#include "app/views/app_wiring.h"
#include "app/views/instance_wiring.h"
#include "app/views/keep_typed_note.h"
#include "app/views/main_scene.h"
#include "app/views/quit_after_saves.h"
#include "app/views/services.h"
#include "imports/tests/support/honest_books.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "reader/views/reader_view.h"
#include "saving/save_link.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <random>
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
    bool pageFails = false; // the page answers with an error while the quit waits
    // The second quit right after the first, while the reader's page, busy,
    // is still asked for the note being typed.
    bool atOnce = false;
};

class QuitSetUp : public ::testing::Test {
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

class QuitWhileSaving : public QuitSetUp, public ::testing::WithParamInterface<QuitCase> {};
class QuitAroundALaunch : public QuitSetUp {};

// The environment of a later launch: this test's runtime folder, no bus.
QProcessEnvironment launchEnvironment(const QTemporaryDir& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return environment;
}

// A running Quillmar over `folder`, wired as the program wires it; `serve`
// lets later launches reach it.
struct Running {
    Running(const QString& folder, QuitWhileSavingDesktop& desktop)
        : library(std::make_unique<Library>(folder)), intents([this] { return library.get(); }),
          scene([this, &desktop] {
              auto* window = new MainWindow(library.get(), &desktop);
              window->setAnimated(false);
              wireMainWindow(*window, *library);
              return window;
          }),
          quit([this] { return library.get(); }, scene), note(scene)
    {
        connectServices(*library);
    }
    bool serve()
    {
        if (!instance.claim())
            return false;
        wireRunningInstance(instance, scene, intents, &quit);
        return true;
    }
    // Runs the event loop until the application quits; `step` runs every
    // `intervalMs` from the moment the window is up and active. The loop's
    // exit code.
    int exec(int intervalMs, const std::function<void(MainWindow&)>& step)
    {
        QTimer steps;
        steps.setInterval(intervalMs);
        bool active = false;
        QObject::connect(&steps, &QTimer::timeout, [&] {
            MainWindow* window = scene.window();
            if (!window || !window->isVisible())
                return;
            active = active || window->isActiveWindow();
            if (active)
                step(*window);
            else
                window->activateWindow();
        });
        QTimer::singleShot(0, [&] {
            scene.ensure();
            steps.start();
        });
        QObject guard;
        QTimer::singleShot(testDeadlineMs(120000), &guard, [] { QCoreApplication::exit(3); });
        const int code = QApplication::exec();
        steps.stop();
        return code;
    }

    std::unique_ptr<Library> library;
    RunningInstance instance{RunningInstance::Transport::Socket};
    Intents intents;
    MainScene scene;
    QuitAfterSaves quit;
    KeepTypedNote note;
};

// The next start, as the program makes it: the links written down are
// saved. Waits until `address` is in the library and struck out.
bool nextStartSaves(const QString& folder, const QUrl& address, QuitWhileSavingDesktop& desktop)
{
    Running next(folder, desktop);
    MainWindow& window = next.scene.ensure();
    window.startUp(LaunchOptions{});
    saveKeptLinks(window, nullptr);
    const bool saved = QTest::qWaitFor(
        [&] {
            return next.library->articleForURL(address).has_value() &&
                   !linkJournal::addresses().contains(address.toString());
        },
        testDeadlineMs(60000));
    next.library->flushWrites();
    return saved;
}

} // namespace

TEST_P(QuitWhileSaving, ALinkHandedOverIsSavedOrKeptAndTheLaunchIsToldWhich)
{
    const QuitCase c = GetParam();
    // The page answers late; kept, later than the quit.
    LocalHttpServer::Response late =
        c.pageFails ? LocalHttpServer::Response::html("<html><body>Busy</body></html>", 503)
                    : LocalHttpServer::Response::html(kHandedPage);
    late.delayMs = c.quitAgain ? 8000 : 3000;
    server.route(QStringLiteral("/late"), late);
    const QUrl address = server.url(QStringLiteral("/late"));

    QProcess launch;
    launch.setProcessEnvironment(launchEnvironment(runtime));
    const QString open = QStringLiteral("open");
    if (c.atOnce) {
        Library seeded(dir.path());
        Article article;
        article.id = open;
        article.title = QStringLiteral("Open in the reader");
        article.url = QUrl(QStringLiteral("https://example.com/open"));
        article.body = QStringLiteral("A paragraph to read while a page is saved.\n");
        article.wordCount = 8;
        article.savedAt = QDateTime::currentDateTime();
        seeded.add(article);
        seeded.flushWrites();
    }

    QString note;
    int code = -1;
    {
        Running running(dir.path(), desktop);
        ASSERT_TRUE(running.serve());
        quitOnTerminationSignals(*qApp);
        int step = 0;
        const auto quitOnce = [&](MainWindow& window) {
            if (c.by == QuitBy::signal)
                ::kill(::getpid(), step < 3 ? c.signal : c.signalAgain);
            else
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        };
        code = running.exec(50, [&](MainWindow& window) {
            if (step == 0 && c.atOnce && !window.reader()->isPageReady()) {
                if (window.state().fields().selection != open)
                    window.state().update([&](WindowFields& f) { f.selection = open; });
            } else if (step == 0) {
                launch.start(kQuitWhileSavingProgram, {QStringLiteral("--save-link"), address.toString()});
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/late")) > 0) {
                // The page is being saved: the person quits.
                step = 2;
                if (c.atOnce) {
                    // The reader's page answers nothing for a while: what it
                    // is asked next waits behind this.
                    window.reader()->page()->runJavaScript(
                        QStringLiteral("{ const t = Date.now(); while (Date.now() - t < 2500) {} }"));
                    quitOnce(window);
                    ++step;
                }
                quitOnce(window);
            } else if (step == 2 && !quitNoteText().isEmpty()) {
                note = quitNoteText();
                step = 3;
                if (c.quitAgain)
                    quitOnce(window);
            }
        });
    }
    EXPECT_EQ(code, 0);
    // Quit twice at once, it is gone before the note could be read.
    if (!c.atOnce) {
        EXPECT_EQ(note, QStringLiteral("Quillmar quits once the page being saved is in."));
    }

    // It may have ended while the window was still up.
    ASSERT_TRUE(launch.state() == QProcess::NotRunning || launch.waitForFinished(testDeadlineMs(30000)));
    const QByteArray said = launch.readAllStandardOutput();
    const QByteArray complained = launch.readAllStandardError();
    EXPECT_FALSE(complained.contains(kNotAnsweringText.toUtf8())) << complained.toStdString();
    if (c.pageFails) {
        // The launch that handed it over is told it failed, as without a
        // quit; nothing is kept to be saved behind the person's back.
        EXPECT_EQ(launch.exitCode(), kExitNotSaved) << complained.toStdString();
        EXPECT_EQ(said, "That page could not be saved.\n");
        EXPECT_FALSE(linkJournal::addresses().contains(address.toString()));
        return;
    }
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
    EXPECT_TRUE(nextStartSaves(dir.path(), address, desktop));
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
                                           QuitCase{"SIGINTThenSIGHUP", QuitBy::signal, true, SIGINT, SIGHUP},
                                           QuitCase{"CtrlQTwiceAtOnce", QuitBy::ctrlQ, true, SIGTERM, SIGTERM, false, true},
                                           QuitCase{"SIGTERMTwiceAtOnce", QuitBy::signal, true, SIGTERM, SIGTERM, false, true},
                                           QuitCase{"CtrlQThePageFails", QuitBy::ctrlQ, false, SIGTERM, SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Q into the live window at a random moment up to 3 s after a later
// launch of the program hands its link over, before or after the running
// Quillmar took it: the launch is told that the page was saved or that it
// is kept, never that Quillmar is not ready or does not answer, and the
// page is in the library after the next start.
TEST_F(QuitAroundALaunch, CtrlQAtAnyMomentAroundALaunchLosesNoLink)
{
    for (const unsigned seed : quillmar::testing::testSeeds({1, 2, 3, 4})) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const int quitAfterMs = std::uniform_int_distribution<int>(0, 3000)(random);
        LocalHttpServer::Response late = LocalHttpServer::Response::html(kHandedPage);
        late.delayMs = std::uniform_int_distribution<int>(0, 3000)(random);
        SCOPED_TRACE(::testing::Message() << "Ctrl+Q " << quitAfterMs << " ms after the launch, the page after "
                                          << late.delayMs << " ms");
        const QString path = QStringLiteral("/around-%1").arg(seed);
        server.route(path, late);
        const QUrl address = server.url(path);
        QTemporaryDir folder;

        QProcess launch;
        launch.setProcessEnvironment(launchEnvironment(runtime));
        int code = -1;
        {
            Running running(folder.path(), desktop);
            ASSERT_TRUE(running.serve());
            int step = 0;
            QElapsedTimer sinceLaunch;
            code = running.exec(20, [&](MainWindow& window) {
                if (step == 0) {
                    launch.start(kQuitWhileSavingProgram, {QStringLiteral("--save-link"), address.toString()});
                    sinceLaunch.start();
                    step = 1;
                }
                if (step == 1 && sinceLaunch.elapsed() >= quitAfterMs) {
                    step = 2;
                    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                }
            });
        }
        EXPECT_EQ(code, 0);

        ASSERT_TRUE(launch.state() == QProcess::NotRunning || launch.waitForFinished(testDeadlineMs(60000)));
        const QByteArray said = launch.readAllStandardOutput();
        const QByteArray complained = launch.readAllStandardError();
        if (launch.exitCode() == kExitDone) {
            EXPECT_EQ(said, "Saved: Handed over late.\n");
            EXPECT_TRUE(Library(folder.path()).articleForURL(address)) << "saved before the quit";
        } else {
            EXPECT_EQ(launch.exitCode(), kExitSaveKept) << said.toStdString() << complained.toStdString();
            EXPECT_TRUE(said == kSaveKeptDialog.toUtf8() + '\n' || said == kNotRunningKeptDialog.toUtf8() + '\n')
                << said.toStdString();
        }
        EXPECT_TRUE(nextStartSaves(folder.path(), address, desktop));
        const std::optional<Article> saved = Library(folder.path()).articleForURL(address);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title, QStringLiteral("Handed over late"));
    }
}

// A follow's arrivals and the built-in links of a first start are saved
// without a word: Ctrl+Q while one is being saved quits at once, with no
// note, and keeps nothing for the next start.
TEST_F(QuitAroundALaunch, AQuitDoesNotWaitForSavesNobodyHandedOver)
{
    LocalHttpServer::Response slow = LocalHttpServer::Response::html(kHandedPage);
    slow.delayMs = 20000;
    server.route(QStringLiteral("/arrival"), slow);
    const QUrl address = server.url(QStringLiteral("/arrival"));
    QTemporaryDir folder;
    QString note;
    int code = -1;
    {
        Running running(folder.path(), desktop);
        int step = 0;
        code = running.exec(50, [&](MainWindow& window) {
            if (step == 0) {
                saveLink(*running.library, address, true, QStringLiteral("follow"));
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/arrival")) > 0) {
                step = 2;
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (step == 2 && note.isEmpty()) {
                note = quitNoteText();
            }
        });
        EXPECT_EQ(step, 2);
        EXPECT_FALSE(running.library->articleForURL(address)) << "the quit did not wait for it";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(note, QString());
    EXPECT_FALSE(linkJournal::addresses().contains(address.toString()));
}

// A link added in the window whose page fails while the quit waits for it:
// nobody sees its row fail, so it is kept, and the next start saves it.
TEST_F(QuitAroundALaunch, ALinkWhosePageFailsWhileTheQuitWaitsIsSavedByTheNextStart)
{
    LocalHttpServer::Response failing = LocalHttpServer::Response::html("<html><body>Busy</body></html>", 503);
    failing.delayMs = 3000;
    server.route(QStringLiteral("/busy"), failing);
    const QUrl address = server.url(QStringLiteral("/busy"));
    QString note;
    int code = -1;
    {
        Running running(dir.path(), desktop);
        int step = 0;
        code = running.exec(50, [&](MainWindow& window) {
            if (step == 0) {
                window.content().beginAddingLink();
                window.content().setLinkText(address.toString());
                window.content().submitLink();
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/busy")) > 0) {
                step = 2;
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (step == 2 && note.isEmpty()) {
                note = quitNoteText();
            }
        });
        EXPECT_EQ(step, 2);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(note, QStringLiteral("Quillmar quits once the page being saved is in."));
    EXPECT_TRUE(linkJournal::addresses().contains(address.toString())) << "the failed page was dropped";
    EXPECT_FALSE(Library(dir.path()).articleForURL(address));

    server.route(QStringLiteral("/busy"), LocalHttpServer::Response::html(kHandedPage));
    EXPECT_TRUE(nextStartSaves(dir.path(), address, desktop));
    EXPECT_FALSE(QFile::exists(QuitAfterSaves::keptLinksPath()));
}

// The same link saved twice at once (a start saving the links kept before,
// a launch handing it over again) whose page fails while the quit waits: the
// save that waits on the other ends after the quit has gone on, as the last
// turn of the event loop still runs what is due. The link stays kept.
TEST_F(QuitAroundALaunch, ALinkSavedTwiceWhosePageFailsAsTheQuitWaitsStaysKept)
{
    LocalHttpServer::Response failing = LocalHttpServer::Response::html("<html><body>Busy</body></html>", 503);
    failing.delayMs = 3000;
    server.route(QStringLiteral("/twice"), failing);
    const QUrl address = server.url(QStringLiteral("/twice"));
    ASSERT_TRUE(linkJournal::keep({address.toString()}));
    QString note;
    int code = -1;
    {
        Running running(dir.path(), desktop);
        std::optional<QCoro::Task<>> first, second;
        int step = 0;
        code = running.exec(50, [&](MainWindow& window) {
            if (step == 0) {
                first.emplace(saveHandedLink(window, address.toString(), &running.quit));
                second.emplace(saveHandedLink(window, address.toString(), &running.quit));
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/twice")) > 0) {
                step = 2;
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (step == 2 && note.isEmpty()) {
                note = quitNoteText();
            }
        });
        EXPECT_EQ(step, 2);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return first->isReady() && second->isReady(); }, testDeadlineMs(10000)));
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(note, QStringLiteral("Quillmar quits once the page being saved is in."));
    EXPECT_EQ(server.hits(QStringLiteral("/twice")), 1) << "fetched once for both";
    EXPECT_TRUE(linkJournal::addresses().contains(address.toString())) << "the failed page was dropped";

    server.route(QStringLiteral("/twice"), LocalHttpServer::Response::html(kHandedPage));
    EXPECT_TRUE(nextStartSaves(dir.path(), address, desktop));
    EXPECT_FALSE(QFile::exists(QuitAfterSaves::keptLinksPath()));
}

// A launch of the program (a second click on the icon) while the running
// Quillmar quits: Ctrl+Q into the live window, then the launch comes while
// the process ends (its event loop over, its lock still held, as a shutdown
// that takes its time). The launch takes nothing from the one that goes: it
// waits for it to end and then runs as the Quillmar in its place.
TEST_F(QuitAroundALaunch, ALaunchWhileQuillmarQuitsRunsInItsPlaceOnceItHasEnded)
{
    QTemporaryDir folder;
    QProcess launch;
    launch.setProcessEnvironment(launchEnvironment(runtime));
    CapturedLog log;
    {
        Running running(folder.path(), desktop);
        ASSERT_TRUE(running.serve());
        int step = 0;
        EXPECT_EQ(running.exec(50, [&](MainWindow& window) {
            if (step++ == 0)
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        }),
                  0);
        // The shutdown: the launch asks meanwhile.
        launch.start(kQuitWhileSavingProgram, {QStringLiteral("-libraryPath"), folder.filePath(QStringLiteral("L"))});
        (void)QTest::qWaitFor(
            [&] {
                return launch.state() == QProcess::NotRunning ||
                       log.lines(QStringLiteral("instance")).join(u'\n').contains(QStringLiteral("while quitting"));
            },
            testDeadlineMs(30000));
    }
    // The lock is free: the launch is the Quillmar that runs now.
    const auto holder = [&] {
        QFile file(RunningInstance::lockPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    const bool runs = QTest::qWaitFor(
        [&] { return launch.state() == QProcess::NotRunning || holder() == launch.processId(); },
        testDeadlineMs(60000));
    EXPECT_TRUE(runs && launch.state() == QProcess::Running)
        << "exit " << launch.exitCode() << ": " << launch.readAllStandardOutput().toStdString()
        << launch.readAllStandardError().toStdString();
    if (launch.state() == QProcess::Running) {
        launch.terminate();
        if (!launch.waitForFinished(testDeadlineMs(60000)))
            launch.kill();
        launch.waitForFinished();
    }
}

// A launch of the program (a second click on the icon) while the quit waits
// for a page being saved: Ctrl+Q into the live window, the note up, then the
// launch. The person wants Quillmar: the quit is turned back, its note goes,
// the window stays up, and once the page is in Quillmar runs on.
TEST_F(QuitAroundALaunch, ALaunchWhileTheQuitWaitsForAPageTurnsTheQuitBack)
{
    // Long enough for the launch to come while the quit waits, also when a
    // busy machine takes seconds to start it.
    LocalHttpServer::Response slow = LocalHttpServer::Response::html(kHandedPage);
    slow.delayMs = 10000;
    server.route(QStringLiteral("/slow"), slow);
    const QUrl address = server.url(QStringLiteral("/slow"));
    QTemporaryDir folder;
    QProcess launch;
    launch.setProcessEnvironment(launchEnvironment(runtime));
    QString note, noteAfter;
    bool waitingAfter = true, shownAfter = false, stillWaitedFor = false;
    int launchCode = -1;
    int step = 0;
    int code = -1;
    {
        Running running(folder.path(), desktop);
        ASSERT_TRUE(running.serve());
        code = running.exec(50, [&](MainWindow& window) {
            if (step == 0) {
                window.content().beginAddingLink();
                window.content().setLinkText(address.toString());
                window.content().submitLink();
                step = 1;
            } else if (step == 1 && server.hits(QStringLiteral("/slow")) > 0) {
                step = 2;
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (step == 2 && !quitNoteText().isEmpty()) {
                step = 3;
                note = quitNoteText();
                launch.start(kQuitWhileSavingProgram,
                             {QStringLiteral("-libraryPath"), folder.filePath(QStringLiteral("L"))});
            } else if (step == 3 && launch.state() == QProcess::NotRunning) {
                step = 4;
                launchCode = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
                noteAfter = quitNoteText();
                waitingAfter = running.quit.waiting();
                shownAfter = window.isVisible();
                stillWaitedFor = !running.library->articleForURL(address);
            } else if (step == 4 && running.library->articleForURL(address)) {
                // The page is in and Quillmar still runs: now the person quits.
                step = 5;
                QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            }
        });
        if (launch.state() != QProcess::NotRunning) {
            launch.terminate();
            launch.waitForFinished(testDeadlineMs(60000));
        }
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(note, QStringLiteral("Quillmar quits once the page being saved is in."));
    EXPECT_EQ(launchCode, kExitDone) << launch.readAllStandardError().toStdString();
    EXPECT_TRUE(stillWaitedFor) << "the page came in before the launch: the case did not happen";
    EXPECT_FALSE(waitingAfter) << "the quit still waits after the launch";
    EXPECT_EQ(noteAfter, QString()) << "the note still shows after the launch";
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(step, 5) << "Quillmar quit once the page was in, after a launch that wanted it";
    EXPECT_TRUE(Library(folder.path()).articleForURL(address));
    EXPECT_FALSE(linkJournal::addresses().contains(address.toString()));
}

namespace {

// The quit's note up over the window, if any.
QMessageBox* quitNote()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->windowTitle() == u"Quitting")
            return box;
    return nullptr;
}

} // namespace

// Ctrl+Q while a book is being added (and a page saved): the note says what
// the quit waits for and what Quit Now does to each, truly: the link is
// kept for the next start, the book is not added.
TEST_F(QuitAroundALaunch, TheQuitNoteSaysQuitNowDoesNotAddABookBeingAdded)
{
    struct Case {
        const char* name;
        bool withPage;
        const char* text;
        const char* quitNow;
    };
    const Case cases[] = {
        {"a book", false, "Quillmar quits once the file being added is in.",
         "Quit Now stops adding it: add it again after Quillmar starts."},
        {"a book and a page", true, "Quillmar quits once the page being saved and the file being added are in.",
         "Quit Now keeps the link instead, and Quillmar saves it when it starts again; the file being added is not "
         "added."},
    };
    QTemporaryDir books;
    // Thousands of chapters: read for many seconds.
    const QString book = books.filePath(QStringLiteral("The Long Voyage.epub"));
    {
        QFile out(book);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(quillmar::testing::epicBook(3000, 400));
    }
    LocalHttpServer::Response slow = LocalHttpServer::Response::html(kHandedPage);
    slow.delayMs = 60000;
    server.route(QStringLiteral("/slow"), slow);
    const QUrl address = server.url(QStringLiteral("/slow"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QuitAfterSaves::keptLinksPath());
        QTemporaryDir folder;
        QString text, quitNow;
        int step = 0;
        int code = -1;
        {
            Running running(folder.path(), desktop);
            const auto reading = [&] {
                const QList<PendingSave>& pending = running.library->pending();
                return std::any_of(pending.cbegin(), pending.cend(),
                                   [&](const PendingSave& row) { return row.url == QUrl::fromLocalFile(book); });
            };
            code = running.exec(50, [&](MainWindow& window) {
                if (step == 0) {
                    // As `quillmar -addPDF FILE` adds it.
                    LaunchOptions options;
                    options.addPDF = book;
                    window.startUp(options);
                    if (c.withPage) {
                        window.content().beginAddingLink();
                        window.content().setLinkText(address.toString());
                        window.content().submitLink();
                    }
                    step = 1;
                } else if (step == 1 && reading() && (!c.withPage || server.hits(QStringLiteral("/slow")) > 0)) {
                    step = 2;
                    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                } else if (step == 2 && quitNote()) {
                    step = 3;
                    QMessageBox* note = quitNote();
                    text = note->text();
                    quitNow = note->informativeText();
                    for (QAbstractButton* button : note->buttons())
                        if (button->text() == u"Quit Now")
                            button->click();
                }
            });
            EXPECT_EQ(step, 3);
            for (const Article& article : running.library->articles())
                EXPECT_TRUE(article.url.scheme().startsWith(u"http")) << "the book was added after all";
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(quitNow.toStdString(), c.quitNow);
        EXPECT_EQ(linkJournal::addresses().contains(address.toString()), c.withPage);
    }
}
