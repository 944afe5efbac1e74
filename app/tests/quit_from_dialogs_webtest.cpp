// The application's modal windows as a person meets them in the running
// program: each opened through the menus or keys of the live main window,
// a later launch of the real program handing a link over while it is up,
// then Ctrl+Q pressed into it.
#include "app/intents.h"
#include "app/launch_flags.h"
#include "app/running_instance.h"
#include "app/views/app_wiring.h"
#include "app/views/instance_wiring.h"
#include "app/views/main_scene.h"
#include "app/views/menu_bar_view.h"
#include "app/views/services.h"
#include "listening/speaker.h"
#include "listening/views/voice_sheet.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillmar;
using quillmar::testing::LocalHttpServer;

namespace {

const QString kProgram = QStringLiteral(QUILLMAR_PROGRAM);

class DialogsDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article article(const QString& id)
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("Article ") + id;
    a.url = QUrl(QStringLiteral("https://example.com/") + id);
    a.body = QStringLiteral("The first paragraph.\n\nThe second one.\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60);
    return a;
}

// Shows the article in the live window and waits for its page.
bool openArticleInWindow(MainWindow& window, const QString& id)
{
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    QSignalSpy ready(window.reader(), &ReaderView::pageReady);
    window.state().update([&](WindowFields& f) { f.selection = id; });
    return window.reader()->isPageReady() || ready.wait(quillmar::testing::testDeadlineMs(30000));
}

struct Modal {
    const char* name;
    // Opens it in the live window as a person does; false when it could not.
    std::function<bool(MainWindow&, MenuBarView&)> open;
    std::function<bool(QWidget*)> is;
};

// A menu item chosen, after this turn of the loop: a panel runs its own.
std::function<bool(MainWindow&, MenuBarView&)> choosing(const char* menu, const char* item, const char* article = nullptr)
{
    return [=](MainWindow& window, MenuBarView& menus) {
        if (article && !openArticleInWindow(window, QString::fromLatin1(article)))
            return false;
        QAction* action = menus.action(QString::fromUtf8(menu), QString::fromUtf8(item));
        if (!action)
            return false;
        QTimer::singleShot(0, action, &QAction::trigger);
        return true;
    };
}

std::function<bool(MainWindow&, MenuBarView&)> listening(const char* engine)
{
    return [=](MainWindow& window, MenuBarView&) {
        Defaults::shared().setValue(QStringLiteral("voiceEngine"), QString::fromLatin1(engine));
        // With no voice of the system's to read, listening says so in an alert.
        Defaults::shared().setValue(QStringLiteral("anyVoice"), true);
        if (!openArticleInWindow(window, QStringLiteral("a")))
            return false;
        QTimer::singleShot(0, &window, [&window] {
            QTest::keyClick(window.windowHandle(), Qt::Key_L, Qt::ControlModifier);
        });
        return true;
    };
}

std::function<bool(QWidget*)> panelTitled(const char* title)
{
    return [=](QWidget* w) {
        auto* panel = qobject_cast<QFileDialog*>(w);
        return panel && panel->windowTitle() == QString::fromUtf8(title);
    };
}

class QuitFromDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().resetForTesting();
        // This test's own runtime folder: the one Quillmar of it, and no
        // other test's, is the one the launch finds.
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        library = std::make_unique<Library>(dir.path());
        library->add(article(QStringLiteral("a")));
        connectServices(*library);
    }
    void TearDown() override
    {
        Defaults::shared().resetForTesting();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QTemporaryDir dir;
    QTemporaryDir runtime;
    QByteArray oldRuntime;
    std::unique_ptr<Library> library;
    DialogsDesktop desktop;
    LocalHttpServer server;
};

} // namespace

// Qt holds back the main window's shortcuts while a modal window is up, and
// a panel runs a loop of its own: Quit worked from none of these, and with
// one of them up a later launch's link waited on it.
TEST_F(QuitFromDialogs, CtrlQQuitsFromEachModalWindowThatTakesALaunchsLinkWhileUp)
{
    const Modal modals[] = {
        {"Add PDF", choosing("File", "Add PDF…"), panelTitled("Add PDF")},
        {"Add EPUB Book", choosing("File", "Add EPUB Book…"), panelTitled("Add EPUB Book")},
        {"Import", choosing("File", "Import…"), panelTitled("Import")},
        {"Export Highlights", choosing("Article", "Export Highlights…"), panelTitled("Export Highlights")},
        {"Tags", choosing("Article", "Tags…", "a"), [](QWidget* w) { return w->windowTitle() == u"Tags"; }},
        {"voice sheet", listening("quillmar"), [](QWidget* w) { return qobject_cast<VoiceSheet*>(w) != nullptr; }},
        {"voice alert", listening("system"), [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }},
    };
    int page = 0;
    for (const Modal& modal : modals) {
        SCOPED_TRACE(modal.name);
        // Each launch hands over a page of its own.
        const QString path = QStringLiteral("/page?n=%1").arg(++page);
        server.route(path, LocalHttpServer::Response::html(
                               "<html><head><title>Handed over</title></head><body><article><p>A page handed over "
                               "by a later launch while a window of the running one waited for an answer.</p>"
                               "</article></body></html>"));
        const QUrl address = server.url(path);
        const QString link = QStringLiteral("quillmar://save?u=") + QString::fromLatin1(QUrl::toPercentEncoding(address.toString()));

        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        launch.setProcessEnvironment(environment);
        bool opened = false, modalUp = false, savedWhileUp = false; // the launch taken while up
        QString seen;
        {
            RunningInstance instance(RunningInstance::Transport::Socket);
            ASSERT_TRUE(instance.claim());
            Intents intents([this] { return library.get(); });
            MenuBarView* menus = nullptr;
            MainScene scene([&] {
                auto* window = new MainWindow(library.get(), &desktop);
                window->setAnimated(false);
                menus = wireMainWindow(*window, *library);
                return window;
            });
            wireRunningInstance(instance, scene, intents);
            QPointer<QWidget> up;
            QTimer steps;
            steps.setInterval(50);
            int step = 0;
            QObject::connect(&steps, &QTimer::timeout, [&] {
                QWidget* active = QApplication::activeModalWidget();
                if (step == 0 && active && modal.is(active) && active->isVisible()) {
                    // Up: a later launch of the program hands its link over.
                    up = active;
                    modalUp = true;
                    launch.start(kProgram, {link});
                    step = 1;
                } else if (step == 0 && active) {
                    seen = active->metaObject()->className() + QStringLiteral(" ") + active->windowTitle();
                } else if (step == 1 && launch.state() == QProcess::NotRunning) {
                    step = 2;
                } else if (step == 2) {
                    savedWhileUp = up && up->isVisible();
                    // Ctrl+Q as the keyboard sends it, into the modal window.
                    step = 3;
                    if (up)
                        QTest::keyClick(up->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                }
            });
            QTimer::singleShot(0, [&] {
                MainWindow& window = scene.ensure();
                opened = modal.open(window, *menus);
                if (!opened)
                    QCoreApplication::exit(4);
                steps.start();
            });
            QObject guard; // should the application never end; it goes with this test
            QTimer::singleShot(quillmar::testing::testDeadlineMs(90000), &guard, [] { QCoreApplication::exit(3); });
            EXPECT_EQ(QApplication::exec(), 0) << "step " << step << "; the modal window up: " << seen.toStdString();
            steps.stop();
        }
        ASSERT_TRUE(opened);
        EXPECT_TRUE(modalUp);
        if (launch.state() != QProcess::NotRunning) {
            launch.kill();
            launch.waitForFinished();
        }
        EXPECT_EQ(launch.exitCode(), kExitDone) << launch.readAllStandardError().toStdString();
        EXPECT_TRUE(savedWhileUp) << "the launch ended while the window was up";
        // Listening of this process forgets the article it waited to read.
        Speaker::shared().stop();
        if (Speaker::shared().wantsVoice())
            Speaker::shared().dismissVoiceRequest();
        QTest::qWait(0);
        (void)Speaker::shared().takeNotice();
        Defaults::shared().remove(QStringLiteral("voiceEngine"));
        Defaults::shared().remove(QStringLiteral("anyVoice"));
    }
}
