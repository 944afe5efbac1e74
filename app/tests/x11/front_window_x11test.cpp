// Keys under a real window manager. The application runs here on the X
// server of tools/with-x11.sh, with openbox managing its windows; xdotool
// clicks and types through the server as a person does, and later launches
// of the real program hand their requests over while a modal window is up.
// After each step the window in front must be the active one, a key typed
// must reach it, and Ctrl+Q must quit.
#include "app/intents.h"
#include "app/launch_flags.h"
#include "app/menu_bar.h"
#include "app/link_journal.h"
#include "app/typed_text.h"
#include "app/running_instance.h"
#include "app/views/app_wiring.h"
#include "app/quit_signals.h"
#include "app/views/instance_wiring.h"
#include "app/views/keep_typed_fields.h"
#include "app/views/keep_typed_link.h"
#include "app/views/keep_typed_note.h"
#include "app/views/quit_after_saves.h"
#include "app/views/keys_between_windows.h"
#include "app/views/main_scene.h"
#include "app/views/menu_bar_view.h"
#include "app/views/services.h"
#include "follows/views/following_window.h"
#include "list/search_text.h"
#include "listening/quillmar_voice.h"
#include "listening/speaker.h"
#include "listening/views/voice_sheet.h"
#include "platform/defaults.h"
#include "platform/testing/ci.h"
#include "platform/testing/local_http_server.h"
#include "reader/views/reader_view.h"
#include "store/library.h"
#include "suggestions/views/tag_editor.h"
#include "suggestions/views/tag_sheet.h"
#include "window/views/field_rows.h"
#include "window/views/list_view.h"
#include "window/views/main_window.h"
#include "window/views/window_sheets.h"
#include "window/window_settings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

#include <QCoroProcess>
#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

using namespace quillmar;
using namespace std::chrono_literals;
using quillmar::testing::LocalHttpServer;

namespace {

const QString kFrontProgram = QString::fromUtf8(QUILLMAR_PROGRAM);

class FrontDesktop final : public Desktop {
public:
    void open(const QUrl&) override {}
};

Article frontArticle(const QString& id)
{
    Article a;
    a.id = id;
    a.title = QString::fromUtf8("Article ") + id;
    a.url = QUrl(QString::fromUtf8("https://example.com/") + id);
    a.body = QString::fromUtf8("The first paragraph.\n\nThe second one.\n");
    a.wordCount = 300;
    a.savedAt = QDateTime::currentDateTime().addSecs(-60);
    return a;
}

// Whether this runs on an X server with a window manager.
QString frontDisplayProblem()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QString::fromUtf8("not on X (run under tools/with-x11.sh)");
    for (const char* tool : {"xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromUtf8("%1 is missing").arg(QString::fromLatin1(tool));
    QProcess xprop;
    xprop.start(QString::fromUtf8("xprop"), {QString::fromUtf8("-root"), QString::fromUtf8("_NET_SUPPORTING_WM_CHECK")});
    xprop.waitForFinished(10000);
    if (!xprop.readAllStandardOutput().contains("window id"))
        return QString::fromUtf8("no window manager on the display");
    return {};
}

// Keys as the windows receive them.
class KeyLog final : public QObject {
public:
    KeyLog() { qApp->installEventFilter(this); }
    ~KeyLog() override { qApp->removeEventFilter(this); }
    // Whether a press of `key` reached `window` since `from` presses.
    bool reached(qsizetype from, int key, QWindow* window) const
    {
        for (qsizetype i = from; i < m_presses.size(); ++i)
            if (m_presses[i].first == key && m_presses[i].second == window)
                return true;
        return false;
    }
    // Whether a press of `key` reached any window since `from` presses.
    bool reachedAny(qsizetype from, int key) const
    {
        for (qsizetype i = from; i < m_presses.size(); ++i)
            if (m_presses[i].first == key)
                return true;
        return false;
    }
    qsizetype size() const { return m_presses.size(); }
    QString since(qsizetype from) const
    {
        QStringList seen;
        for (qsizetype i = from; i < m_presses.size(); ++i)
            seen << QString::fromUtf8("%1 into %2").arg(m_presses[i].first).arg(m_presses[i].second ? m_presses[i].second->title() : QString::fromUtf8("(gone)"));
        return seen.isEmpty() ? QString::fromUtf8("no key") : seen.join(QString::fromUtf8(", "));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            if (auto* window = qobject_cast<QWindow*>(watched))
                m_presses.append({static_cast<QKeyEvent*>(event)->key(), window});
        return false;
    }

private:
    QList<std::pair<int, QPointer<QWindow>>> m_presses;
};

// One run of the application, from its start to its quit.
struct FrontSession {
    RunningInstance instance{RunningInstance::Transport::Socket};
    std::unique_ptr<Intents> intents;
    std::unique_ptr<MainScene> scene;
    MenuBarView* menus = nullptr;
    int requests = 0; // requests of later launches taken
};

struct FrontModal {
    const char* name;
    const char* menu;
    const char* item;
    const char* voiceEngine; // set before the item, or nullptr
    std::function<bool(QWidget*)> is;
};

std::function<bool(QWidget*)> frontPanel(const char* title)
{
    return [=](QWidget* w) { return qobject_cast<QFileDialog*>(w) && w->windowTitle() == QString::fromUtf8(title); };
}

const FrontModal kFrontModals[] = {
    {"Add PDF", "File", "Add PDF…", nullptr, frontPanel("Add PDF")},
    {"Add EPUB Book", "File", "Add EPUB Book…", nullptr, frontPanel("Add EPUB Book")},
    {"Import", "File", "Import…", nullptr, frontPanel("Import")},
    {"Export Highlights", "Article", "Export Highlights…", nullptr, frontPanel("Export Highlights")},
    {"Tags", "Article", "Tags…", nullptr, [](QWidget* w) { return w->windowTitle() == u"Tags"; }},
    {"Rename", "Article", "Rename…", nullptr, [](QWidget* w) { return w->windowTitle() == u"Rename"; }},
    {"voice sheet", "Article", "Listen / Pause", "quillmar",
     [](QWidget* w) { return qobject_cast<VoiceSheet*>(w) != nullptr; }},
    {"voice alert", "Article", "Listen / Pause", "system",
     [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }},
    {"Check for Updates", "Help", "Check for Updates…", nullptr,
     [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->windowTitle() == u"Check for Updates"; }},
};

class FrontWindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString problem = frontDisplayProblem();
        if (!problem.isEmpty()) {
            if (quillmar::testing::underCi())
                FAIL() << problem.toStdString();
            GTEST_SKIP() << problem.toStdString();
        }
        Defaults::shared().resetForTesting();
        // Any voice will do for listening; "system" then finds none and says so.
        Defaults::shared().setValue(QString::fromUtf8("anyVoice"), true);
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        library = std::make_unique<Library>(dir.path());
        library->add(frontArticle(QString::fromUtf8("a")));
        connectServices(*library);
    }
    void TearDown() override
    {
        Speaker::shared().stop();
        if (Speaker::shared().wantsVoice())
            Speaker::shared().dismissVoiceRequest();
        QTest::qWait(0);
        (void)Speaker::shared().takeNotice();
        Defaults::shared().resetForTesting();
        if (!oldRuntime.isNull())
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    // Runs the application once with `drive` until it quits; the exit code.
    int runSession(const std::function<QCoro::Task<>(FrontSession&)>& drive)
    {
        FrontSession session;
        if (!session.instance.claim())
            return 6;
        session.intents = std::make_unique<Intents>([this] { return library.get(); });
        session.scene = std::make_unique<MainScene>([this, &session] {
            auto* window = new MainWindow(library.get(), &desktop);
            window->setAnimated(false);
            session.menus = wireMainWindow(*window, *library);
            return window;
        });
        wireRunningInstance(session.instance, *session.scene, *session.intents);
        keepKeysBetweenWindows(*qApp);
        // Connected after the wiring, so counted once the request was acted on.
        QObject::connect(&session.instance, &RunningInstance::activateRequested, [&session] { ++session.requests; });
        QObject::connect(&session.instance, &RunningInstance::openRequested, [&session] { ++session.requests; });
        QTimer::singleShot(0, [&] { drive(session); });
        QObject guard; // should the application never quit
        QTimer::singleShot(quillmar::testing::testDeadlineMs(240000), &guard, [] { QCoreApplication::exit(3); });
        return QApplication::exec();
    }

    // A later launch of the real program, plain or with a save link.
    QCoro::Task<bool> launch(FrontSession& session, bool withLink, QString& problem)
    {
        QStringList arguments;
        if (withLink) {
            const QString path = QString::fromUtf8("/page?n=%1").arg(++pages);
            server.route(path, LocalHttpServer::Response::html(
                                   "<html><head><title>Handed over</title></head><body><article><p>A page handed "
                                   "over by a later launch while the running one was busy with a window.</p>"
                                   "</article></body></html>"));
            arguments << QString::fromUtf8("quillmar://save?u=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(server.url(path).toString()));
        }
        const int before = session.requests;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromUtf8("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QString::fromUtf8("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8("unix:path=/nonexistent/bus"));
        process.setProcessEnvironment(environment);
        process.start(kFrontProgram, arguments);
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(quillmar::testing::testDeadlineMs(60000)));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != kExitDone) {
            problem = QString::fromUtf8("the launch ended with %1: %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(process.readAllStandardError()));
            co_return false;
        }
        // The launch ends once its request is taken; the raise follows.
        const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(20000));
        while (session.requests == before && !deadline.hasExpired())
            co_await QCoro::sleepFor(10ms);
        if (session.requests == before)
            problem = QString::fromUtf8("the running Quillmar never acted on the launch");
        co_return session.requests > before;
    }

    // The quit of a session watched as the program watches it: the saves
    // under way, the note being typed and the termination signals.
    struct ProgramQuit {
        std::unique_ptr<QuitAfterSaves> saves;
        std::unique_ptr<KeepTypedNote> note;
    };
    void watchQuit(ProgramQuit& watch, FrontSession& session)
    {
        watch.saves = std::make_unique<QuitAfterSaves>([this] { return library.get(); }, *session.scene);
        watch.note = std::make_unique<KeepTypedNote>(*session.scene);
        quitOnTerminationSignals(*qApp);
    }

    // The article as its file holds it, read afresh.
    std::optional<Article> storedArticle(const QString& id)
    {
        Library reread(dir.path());
        QCoro::waitFor(reread.start());
        return reread.article(id);
    }

    QTemporaryDir dir;
    QTemporaryDir runtime;
    QByteArray oldRuntime;
    std::unique_ptr<Library> library;
    FrontDesktop desktop;
    LocalHttpServer server;
    int pages = 0;
};

// xdotool with these arguments (split at spaces); its output, or nothing
// when it failed.
QCoro::Task<std::optional<QByteArray>> xdotool(QString arguments)
{
    QProcess process;
    process.start(QString::fromUtf8("xdotool"), arguments.split(u' ', Qt::SkipEmptyParts));
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(quillmar::testing::testDeadlineMs(20000)));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    co_return process.readAllStandardOutput();
}

// The window the server's window manager holds active.
QCoro::Task<WId> serverActiveWindow()
{
    const std::optional<QByteArray> out = co_await xdotool(QString::fromUtf8("getactivewindow"));
    co_return out ? WId(out->trimmed().toULongLong()) : WId(0);
}

// Waits until the window `frontOf` names (asked again each time: an alert
// may come up meanwhile) is the active window, for the toolkit and for the
// window manager alike; what was active instead when it is not.
QCoro::Task<QString> waitUntilActive(std::function<QWindow*()> frontOf)
{
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(10000));
    QString last;
    while (true) {
        QWindow* front = frontOf();
        QWindow* focused = QGuiApplication::focusWindow();
        const WId server = co_await serverActiveWindow();
        if (front && focused == front && server == front->winId())
            co_return QString();
        QWidget* modal = QApplication::activeModalWidget();
        last = QString::fromUtf8("active: %1 (the server's: %2); the modal one: %3")
                   .arg(focused ? QString::fromLatin1(focused->metaObject()->className()) + QString::fromUtf8(" ") +
                                      focused->title() + QString::fromUtf8(" ") + QString::number(focused->winId())
                                : QString::fromUtf8("none"))
                   .arg(server)
                   .arg(modal ? QString::fromLatin1(modal->metaObject()->className()) + QString::fromUtf8(" ") +
                                    modal->windowTitle()
                              : QString::fromUtf8("none"));
        if (deadline.hasExpired())
            co_return QString::fromUtf8("%1 (%2) is not active; %3")
                .arg(front ? front->title() : QString::fromUtf8("none"))
                .arg(front ? front->winId() : 0)
                .arg(last);
        co_await QCoro::sleepFor(20ms);
    }
}

QCoro::Task<QString> waitUntilActive(QWindow* front)
{
    co_return co_await waitUntilActive([front] { return front; });
}

// Types `key` (an xdotool key name) and waits for `code` to reach `front`.
QCoro::Task<QString> typeInto(QWindow* front, const KeyLog& keys, const QString& key, int code)
{
    const qsizetype from = keys.size();
    if (!co_await xdotool(QString::fromUtf8("key ") + key))
        co_return QString::fromUtf8("xdotool could not type");
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(5000));
    while (!keys.reached(from, code, front)) {
        if (deadline.hasExpired())
            co_return QString::fromUtf8("the key did not reach %1; seen: %2").arg(front->title(), keys.since(from));
        co_await QCoro::sleepFor(10ms);
    }
    co_return QString();
}

// Waits for `done`, at most `ms` (times the machine's factor).
QCoro::Task<bool> waitFor(std::function<bool()> done, int ms = 20000)
{
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(ms));
    while (!done() && !deadline.hasExpired())
        co_await QCoro::sleepFor(20ms);
    co_return done();
}

// The article file in `folder` that holds `text`, or nothing.
QString fileHolding(const QString& folder, const QString& text)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QString::fromUtf8("*.md")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
            return file.fileName();
    }
    return QString();
}

// Whether the article's page is up in the live window.
QCoro::Task<bool> selectArticle(MainWindow& window, const QString& id)
{
    window.state().update([&](WindowFields& f) { f.selection = id; });
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(30000));
    while (!window.reader()->isPageReady() && !deadline.hasExpired())
        co_await QCoro::sleepFor(20ms);
    co_return window.reader()->isPageReady();
}

QCoro::Task<QPointer<QWidget>> openModal(FrontSession& session, const FrontModal& modal)
{
    if (modal.voiceEngine)
        Defaults::shared().setValue(QString::fromUtf8("voiceEngine"), QString::fromLatin1(modal.voiceEngine));
    QAction* action = session.menus->action(QString::fromUtf8(modal.menu), QString::fromUtf8(modal.item));
    if (!action)
        co_return QPointer<QWidget>();
    // After this turn of the loop: a file panel runs a loop of its own.
    QTimer::singleShot(0, action, &QAction::trigger);
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(20000));
    while (!deadline.hasExpired()) {
        QWidget* up = QApplication::activeModalWidget();
        if (up && up->isVisible() && modal.is(up) && up->windowHandle() && up->windowHandle()->isExposed())
            co_return up;
        co_await QCoro::sleepFor(20ms);
    }
    co_return QPointer<QWidget>();
}

// A point of the main window that `modal` does not cover: its title bar,
// or with `content` a corner of its content.
std::optional<QPoint> pointBeside(QWidget& window, QWidget* modal, bool content)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QRect covered = modal ? modal->frameGeometry() : QRect();
    QList<QPoint> points;
    if (content)
        points = {inner.bottomLeft() + QPoint(12, -12), inner.bottomRight() + QPoint(-12, -12),
                  inner.topRight() + QPoint(-12, 60), inner.topLeft() + QPoint(12, 60)};
    else if (inner.top() - frame.top() > 4)
        points = {QPoint(frame.center().x(), (frame.top() + inner.top()) / 2)};
    for (const QPoint& p : points)
        if (!covered.contains(p))
            return p;
    return std::nullopt;
}

QCoro::Task<bool> clickAt(QPoint p)
{
    co_return bool(co_await xdotool(QString::fromUtf8("mousemove %1 %2 click 1").arg(p.x()).arg(p.y())));
}

} // namespace

// A dialog up, a later launch hands over a save link and raises the
// application: the dialog stays in front and active, typing goes into its
// field, and Ctrl+Q typed there quits.
TEST_F(FrontWindowKeys, ALaunchWithALinkLeavesTheDialogInFrontForTypingAndCtrlQ)
{
    KeyLog keys;
    QString problem, typed;
    bool quitSent = false;
    const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
        MainWindow& window = session.scene->ensure();
        if (!co_await selectArticle(window, QString::fromUtf8("a"))) {
            problem = QString::fromUtf8("the article did not open");
            QCoreApplication::exit(4);
            co_return;
        }
        const QPointer<QWidget> dialog = co_await openModal(session, kFrontModals[5]);
        if (!dialog) {
            problem = QString::fromUtf8("Rename did not open");
            QCoreApplication::exit(4);
            co_return;
        }
        problem = co_await waitUntilActive(dialog->windowHandle());
        if (!problem.isEmpty())
            problem.prepend(QString::fromUtf8("before the launch, "));
        else if (!co_await launch(session, true, problem))
            problem.prepend(QString::fromUtf8("launch: "));
        else if (!(problem = co_await waitUntilActive(dialog ? dialog->windowHandle() : nullptr)).isEmpty())
            problem.prepend(QString::fromUtf8("after the launch, "));
        if (problem.isEmpty() && dialog) {
            // What the person sees: the letters in the dialog's field.
            auto* field = dialog->findChild<QLineEdit*>();
            if (field)
                field->clear();
            problem = co_await typeInto(dialog->windowHandle(), keys, QString::fromUtf8("x"), Qt::Key_X);
            co_await xdotool(QString::fromUtf8("type yz"));
            co_await QCoro::sleepFor(50ms);
            typed = field ? field->text() : QString();
        }
        if (!problem.isEmpty()) {
            QCoreApplication::exit(5);
            co_return;
        }
        quitSent = true;
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
    });
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_TRUE(quitSent);
    EXPECT_EQ(code, 0) << "Ctrl+Q did not quit";
    EXPECT_EQ(typed, QString::fromUtf8("xyz"));
}

// The main window minimized, a later launch brings it back: shown on the
// screen again, in front and taking the keys.
TEST_F(FrontWindowKeys, ALaunchBringsBackAMinimizedWindow)
{
    KeyLog keys;
    QString problem;
    bool quitSent = false;
    const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
        MainWindow& window = session.scene->ensure();
        const auto fail = [&](const QString& what) {
            problem = what;
            QCoreApplication::exit(5);
        };
        if (!co_await selectArticle(window, QString::fromUtf8("a"))) {
            fail(QString::fromUtf8("the article did not open"));
            co_return;
        }
        if (const QString broken = co_await waitUntilActive(window.windowHandle()); !broken.isEmpty()) {
            fail(QString::fromUtf8("before minimizing, ") + broken);
            co_return;
        }
        window.showMinimized();
        // The window manager takes it off the screen.
        const QDeadlineTimer gone(quillmar::testing::testDeadlineMs(10000));
        while (window.windowHandle()->isExposed() && !gone.hasExpired())
            co_await QCoro::sleepFor(20ms);
        if (window.windowHandle()->isExposed()) {
            fail(QString::fromUtf8("the window manager never minimized the window"));
            co_return;
        }
        QString why;
        if (!co_await launch(session, false, why)) {
            fail(QString::fromUtf8("launch: ") + why);
            co_return;
        }
        if (QString broken = co_await waitUntilActive(window.windowHandle()); !broken.isEmpty()) {
            fail(QString::fromUtf8("after the launch, ") + broken);
            co_return;
        }
        const QDeadlineTimer shown(quillmar::testing::testDeadlineMs(10000));
        while (!window.windowHandle()->isExposed() && !shown.hasExpired())
            co_await QCoro::sleepFor(20ms);
        if (window.isMinimized() || !window.windowHandle()->isExposed()) {
            fail(QString::fromUtf8("the window stayed minimized"));
            co_return;
        }
        if (QString broken = co_await typeInto(window.windowHandle(), keys, QString::fromUtf8("shift"), Qt::Key_Shift);
            !broken.isEmpty()) {
            fail(broken);
            co_return;
        }
        quitSent = true;
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
    });
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_TRUE(quitSent);
    EXPECT_EQ(code, 0);
}

// The rule over a random run: dialogs opened and closed, clicks on the
// window behind, launches of the real program plain and with a link, the
// open article's file taken away and put back by another program, and keys
// typed; after every step the main window is on screen, the window in front
// is the active one and a key typed reaches it. Ctrl+Q quits at random
// points and at the end, each time followed by a fresh start. Over fixed
// seeds and a fresh one; QUILLMAR_TEST_SEED replays one.
TEST_F(FrontWindowKeys, TheWindowInFrontTakesTheKeysAndCtrlQQuitsOverARandomRun)
{
    // Files taken away and put back by another program come in as they do
    // after a start, without the wait for more of a burst.
    library->setReloadDelayForTesting(20);
    library->watchFolder();
    for (const unsigned seed : quillmar::testing::testSeeds({20261216u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        KeyLog keys;
        constexpr int kSteps = 220;
        int step = 0;
        int sessions = 0;
        QString problem;
        QStringList trail; // the last steps, for the failure message
        while (step < kSteps && problem.isEmpty()) {
            ++sessions;
            bool quitSent = false;
            const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
                MainWindow& window = session.scene->ensure();
                const auto fail = [&](const QString& what) {
                    problem = QString::fromUtf8("step %1 (%2): %3").arg(step).arg(trail.value(trail.size() - 1), what);
                    QCoreApplication::exit(5);
                };
                if (!co_await selectArticle(window, QString::fromUtf8("a"))) {
                    fail(QString::fromUtf8("the article did not open"));
                    co_return;
                }
                QPointer<QWidget> dialog;
                const FrontModal* shown = nullptr;
                // The rule: the main window is on screen, and the window in front
                // is active and takes a key. In front is the modal window up,
                // whichever it is (closing the voice sheet may put up an alert at
                // any moment), else the main window. What broke it, or nothing.
                const auto frontTakesAKey = [&]() -> QCoro::Task<QString> {
                    if (!window.isVisible() || window.isMinimized() || !window.windowHandle()->isExposed())
                        co_return QString::fromUtf8("the main window is not on screen");
                    const auto inFront = [&]() -> QWindow* {
                        QWidget* modal = QApplication::activeModalWidget();
                        if (modal && modal->isVisible())
                            dialog = modal;
                        return dialog && dialog->isVisible() ? dialog->windowHandle() : window.windowHandle();
                    };
                    QString broken = co_await waitUntilActive(inFront);
                    QWindow* front = inFront();
                    if (broken.isEmpty())
                        broken = co_await typeInto(front, keys, QString::fromUtf8("shift"), Qt::Key_Shift);
                    if (!broken.isEmpty())
                        broken = QString::fromUtf8("%1 should be in front: %2")
                                     .arg(front ? front->title() : QString::fromUtf8("?"), broken);
                    co_return broken;
                };
                while (step < kSteps) {
                    ++step;
                    const bool up = dialog && dialog->isVisible();
                    const quint32 roll = random.bounded(100u);
                    if (step == kSteps || roll < 3) {
                        trail << QString::fromUtf8("Ctrl+Q");
                        quitSent = true;
                        co_await xdotool(QString::fromUtf8("key ctrl+q"));
                        co_return;
                    } else if (!up && roll < 45) {
                        shown = &kFrontModals[random.bounded(quint32(std::size(kFrontModals)))];
                        trail << QString::fromUtf8("open ") + QString::fromLatin1(shown->name);
                        dialog = co_await openModal(session, *shown);
                        if (!dialog) {
                            fail(QString::fromUtf8("it did not open"));
                            co_return;
                        }
                    } else if (up && roll < 25) {
                        trail << QString::fromUtf8("close ") + QString::fromLatin1(shown->name);
                        if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                            d->reject();
                        else
                            dialog->close();
                        const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(10000));
                        while (dialog && dialog->isVisible() && !deadline.hasExpired())
                            co_await QCoro::sleepFor(10ms);
                        // Closing may put up what it has to say (the voice sheet
                        // an alert), in the turn of the loop after.
                        co_await QCoro::sleepFor(50ms);
                        QWidget* next = QApplication::activeModalWidget();
                        dialog = next && next->isVisible() ? next : nullptr;
                    } else if (roll < 60) {
                        const bool content = up && random.bounded(2u) == 1;
                        trail << (content ? QString::fromUtf8("click beside")
                                          : QString::fromUtf8("click the title bar"));
                        const std::optional<QPoint> at = pointBeside(window, up ? dialog.data() : nullptr, content);
                        if (at && !co_await clickAt(*at)) {
                            fail(QString::fromUtf8("xdotool could not click"));
                            co_return;
                        }
                    } else if (roll < 64) {
                        // Another program takes the open article's file away and
                        // puts it back, as a sync tool does: the window in front
                        // stays on screen and takes the keys while it is gone.
                        trail << QString::fromUtf8("the open article's file taken away and put back");
                        const QString taken = fileHolding(dir.path(), QString::fromUtf8("https://example.com/a"));
                        QFile file(taken);
                        if (taken.isEmpty() || !file.open(QIODevice::ReadOnly)) {
                            fail(QString::fromUtf8("the article's file is not in the folder"));
                            co_return;
                        }
                        const QByteArray text = file.readAll();
                        file.close();
                        file.remove();
                        if (!co_await waitFor([&] { return !library->article(QString::fromUtf8("a")); })) {
                            fail(QString::fromUtf8("the library kept the article whose file went"));
                            co_return;
                        }
                        if (const QString broken = co_await frontTakesAKey(); !broken.isEmpty()) {
                            fail(QString::fromUtf8("while the file was away: ") + broken);
                            co_return;
                        }
                        file.open(QIODevice::WriteOnly);
                        file.write(text);
                        file.close();
                        if (!co_await waitFor([&] { return library->article(QString::fromUtf8("a")).has_value(); }) ||
                            !co_await selectArticle(window, QString::fromUtf8("a"))) {
                            fail(QString::fromUtf8("the article did not come back"));
                            co_return;
                        }
                    } else if (roll < 68) {
                        const bool withLink = random.bounded(2u) == 1;
                        trail << (withLink ? QString::fromUtf8("launch with a link") : QString::fromUtf8("launch"));
                        QString why;
                        if (!co_await launch(session, withLink, why)) {
                            fail(why);
                            co_return;
                        }
                    } else {
                        trail << QString::fromUtf8("type");
                    }
                    if (const QString broken = co_await frontTakesAKey(); !broken.isEmpty()) {
                        fail(broken);
                        co_return;
                    }
                }
            });
            if (problem.isEmpty() && (!quitSent || code != 0))
                problem = QString::fromUtf8("step %1: Ctrl+Q did not quit (exit %2)").arg(step).arg(code);
            Speaker::shared().stop();
            if (Speaker::shared().wantsVoice())
                Speaker::shared().dismissVoiceRequest();
            (void)Speaker::shared().takeNotice();
            Defaults::shared().remove(QString::fromUtf8("voiceEngine"));
        }
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString() << "\nlast steps: "
                                       << trail.mid(std::max<qsizetype>(0, trail.size() - 8))
                                              .join(QString::fromUtf8(", "))
                                              .toStdString();
        EXPECT_GE(sessions, 2);
    }
}

// Escape closes a dialog and the next key follows at once, before the window
// manager has handed the focus back: a key the application gets then reaches
// the main window (the toolkit would hand it to the dialog just hidden). A
// key the X server sends to no window of ours (its focus on none for the
// moment) never reaches the application; such rounds are counted, not failed.
TEST_F(FrontWindowKeys, AKeyTypedAsADialogClosesReachesTheWindowBehind)
{
    KeyLog keys;
    QString problem;
    QStringList astray;
    int rounds = 0;
    int reached = 0;
    const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
        MainWindow& window = session.scene->ensure();
        if (!co_await selectArticle(window, QString::fromUtf8("a"))) {
            problem = QString::fromUtf8("the article did not open");
            QCoreApplication::exit(4);
            co_return;
        }
        for (int round = 0; round < 12 && problem.isEmpty(); ++round) {
            const QPointer<QWidget> dialog = co_await openModal(session, kFrontModals[round % 2 ? 5 : 4]);
            if (!dialog) {
                problem = QString::fromUtf8("the dialog did not open");
                break;
            }
            problem = co_await waitUntilActive(dialog->windowHandle());
            if (!problem.isEmpty())
                break;
            // The pointer rests on the window behind, as after a click there.
            if (const std::optional<QPoint> at = pointBeside(window, dialog.data(), true))
                co_await xdotool(QString::fromUtf8("mousemove %1 %2").arg(at->x()).arg(at->y()));
            const qsizetype from = keys.size();
            // Escape closes it; the next key comes at once, as a person types.
            co_await xdotool(QString::fromUtf8("key --delay 1 Escape shift"));
            ++rounds;
            const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(5000));
            while (!keys.reached(from, Qt::Key_Shift, window.windowHandle()) && !deadline.hasExpired())
                co_await QCoro::sleepFor(10ms);
            if (keys.reached(from, Qt::Key_Shift, window.windowHandle()))
                ++reached;
            else if (keys.reachedAny(from, Qt::Key_Shift))
                astray << QString::fromUtf8("round %1: %2").arg(round).arg(keys.since(from));
            problem = co_await waitUntilActive(window.windowHandle());
        }
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
    });
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(astray.isEmpty()) << "keys that went astray: " << astray.join(QString::fromUtf8("; ")).toStdString();
    // How many keys the server sends nowhere depends on how quickly the
    // window manager hands the focus back, which a busy machine slows; a run
    // where none reach the window shows something else wrong.
    EXPECT_GE(reached, 1) << reached << " of " << rounds << " keys reached the main window";
    std::printf("%d of %d keys typed as a dialog closed reached the main window; the others never reached the "
                "application\n",
                reached, rounds);
}

// The list hidden and shown again with Ctrl+Alt+S has the keys back: the
// arrows move the selection in it, as they did before it was hidden, also
// over a second round.
TEST_F(FrontWindowKeys, TheArrowsMoveInTheListAfterItIsHiddenAndShownAgain)
{
    library->add(frontArticle(QString::fromUtf8("b")));
    library->add(frontArticle(QString::fromUtf8("c")));
    QString problem;
    const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
        MainWindow& window = session.scene->ensure();
        const auto selection = [&window] { return window.state().fields().selection.value_or(QString()); };
        const auto fail = [&](const QString& what) {
            problem = what;
            QCoreApplication::exit(4);
        };
        problem = co_await waitUntilActive(window.windowHandle());
        if (!problem.isEmpty()) {
            QCoreApplication::exit(4);
            co_return;
        }
        // A click on the middle article's row, as a person picks it.
        ListView& list = *window.list();
        const auto rowOf = [&list](const QString& id) -> qsizetype {
            for (qsizetype i = 0; i < list.rows().size(); ++i)
                if (list.rows().at(i).article && list.rows().at(i).article->id == id)
                    return i;
            return -1;
        };
        const qsizetype middle = rowOf(QString::fromUtf8("b"));
        if (middle < 0) {
            fail(QString::fromUtf8("the list has no row for b"));
            co_return;
        }
        const QRect row = list.rowRect(middle).translated(0, -list.verticalScrollBar()->value());
        co_await clickAt(list.viewport()->mapToGlobal(row.center()));
        if (!co_await waitFor([&] { return selection() == u"b"; })) {
            fail(QString::fromUtf8("the click did not select b"));
            co_return;
        }
        for (int round = 0; round < 2; ++round) {
            co_await xdotool(QString::fromUtf8("key ctrl+alt+s"));
            if (!co_await waitFor([&] { return !list.isVisible(); })) {
                fail(QString::fromUtf8("Ctrl+Alt+S did not hide the list"));
                co_return;
            }
            co_await xdotool(QString::fromUtf8("key ctrl+alt+s"));
            if (!co_await waitFor([&] { return list.isVisible(); })) {
                fail(QString::fromUtf8("Ctrl+Alt+S did not show the list"));
                co_return;
            }
            for (const char* key : {"Down", "Up"}) {
                const QString before = selection();
                co_await xdotool(QString::fromUtf8("key ") + QString::fromUtf8(key));
                if (!co_await waitFor([&] { return selection() != before; })) {
                    fail(QString::fromUtf8("round %1: %2 did not move in the list (the keys are on %3)")
                             .arg(round)
                             .arg(QString::fromUtf8(key))
                             .arg(QApplication::focusWidget() ? QString::fromUtf8(
                                                                    QApplication::focusWidget()->metaObject()->className())
                                                              : QString::fromUtf8("nothing")));
                    co_return;
                }
            }
            if (selection() != u"b") {
                fail(QString::fromUtf8("round %1: down and up ended on %2").arg(round).arg(selection()));
                co_return;
            }
        }
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
    });
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(code, 0);
}

namespace {

// What `script` gives in the reader page of `window`; invalid when it does not answer.
QCoro::Task<QVariant> pageValue(MainWindow& window, const QString& script)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    window.reader()->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    const QDeadlineTimer deadline(quillmar::testing::testDeadlineMs(10000));
    while (!*answer && !deadline.hasExpired())
        co_await QCoro::sleepFor(10ms);
    co_return answer->value_or(QVariant());
}

// The main window of `session` with the article "a" up in it and active;
// none after it ends the session, with the problem said.
QCoro::Task<MainWindow*> windowOnArticle(FrontSession& session, QString& problem)
{
    MainWindow& window = session.scene->ensure();
    if (!co_await selectArticle(window, QString::fromUtf8("a")))
        problem = QString::fromUtf8("the article did not open");
    else
        problem = co_await waitUntilActive(window.windowHandle());
    if (problem.isEmpty())
        co_return &window;
    QCoreApplication::exit(4);
    co_return nullptr;
}

// A click on the article's highlight, as a person aims it, until its note
// box is open with the keys in it on `note`: a page just shown may still
// move its text as its fonts arrive, so a click can land beside the mark.
QCoro::Task<bool> openNoteBox(MainWindow& window, const QString& note)
{
    const QString boxValue = QString::fromUtf8(
        "document.activeElement && document.activeElement.tagName === 'TEXTAREA' ? document.activeElement.value : null");
    const QDeadlineTimer opened(quillmar::testing::testDeadlineMs(10000));
    do {
        const QVariantList at = (co_await pageValue(window, QString::fromUtf8(
            "(function () { const r = document.querySelector('.hl').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()"))).toList();
        const QPoint point = window.reader()->mapToGlobal(QPoint(at.value(0).toInt(), at.value(1).toInt()));
        co_await xdotool(QString::fromUtf8("mousemove %1 %2 click 1").arg(point.x()).arg(point.y()));
        const QDeadlineTimer click(1000);
        while (!click.hasExpired()) {
            if ((co_await pageValue(window, boxValue)).toString() == note)
                co_return true;
            co_await QCoro::sleepFor(20ms);
        }
    } while (!opened.hasExpired());
    co_return false;
}

enum class WayOut { ctrlQ, ctrlRightThenQ, fileQuit, closeButton, sigterm, sigint, sighup };

struct NoteQuit {
    const char* name;
    WayOut way;
};

// Takes one way out of Quillmar as a person or the system does.
QCoro::Task<> takeWayOut(FrontSession& session, WayOut way)
{
    switch (way) {
    case WayOut::ctrlQ:
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
        break;
    case WayOut::ctrlRightThenQ:
        // A word on in the box, then the quit.
        co_await xdotool(QString::fromUtf8("key ctrl+Right ctrl+q"));
        break;
    case WayOut::fileQuit:
        session.menus->action(QString::fromUtf8("File"), QString::fromUtf8("Quit"))->trigger();
        break;
    case WayOut::closeButton:
        // The window manager's close, as its button sends it.
        co_await xdotool(QString::fromUtf8("key alt+F4"));
        break;
    case WayOut::sigterm:
        ::kill(::getpid(), SIGTERM);
        break;
    case WayOut::sigint:
        ::kill(::getpid(), SIGINT);
        break;
    case WayOut::sighup:
        ::kill(::getpid(), SIGHUP);
        break;
    }
}

} // namespace

// A note typed on a highlight, its box still open when Quillmar quits: the
// article file holds it after any way out, and a box closed with Escape
// keeps the note as typed.
TEST_F(FrontWindowKeys, ANoteTypedInItsOpenBoxIsKeptWhicheverWayQuillmarQuits)
{
    const NoteQuit cases[] = {
        {"Ctrl+Q", WayOut::ctrlQ},           {"File › Quit", WayOut::fileQuit}, {"close button", WayOut::closeButton},
        {"Ctrl+Right, then Ctrl+Q", WayOut::ctrlRightThenQ},
        {"SIGTERM", WayOut::sigterm},        {"SIGINT", WayOut::sigint},        {"SIGHUP", WayOut::sighup},
    };
    int round = 0;
    for (const NoteQuit& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf8("KeptNote%1").arg(++round);
        library->setHighlights(QString::fromUtf8("a"), {{QString::fromUtf8("The second one"), 0, QString::fromUtf8("Old")}});
        QString problem;
        ProgramQuit watch;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            watchQuit(watch, session);
            MainWindow* shown = co_await windowOnArticle(session, problem);
            if (!shown)
                co_return;
            MainWindow& window = *shown;
            // A click on the highlight opens its box, with the keys in it.
            if (!co_await openNoteBox(window, QString::fromUtf8("Old"))) {
                problem = QString::fromUtf8("the box did not open on the note");
                QCoreApplication::exit(4);
                co_return;
            }
            // Escape closes the box with the note as typed, also once what
            // was typed has been kept; the box opened again shows it.
            co_await xdotool(QString::fromUtf8("key ctrl+a"));
            co_await xdotool(QString::fromUtf8("type --delay 20 Escaped"));
            co_await QCoro::sleepFor(1000ms);
            co_await xdotool(QString::fromUtf8("key Escape"));
            const auto noteHeld = [&] {
                const std::optional<Article> a = library->article(QString::fromUtf8("a"));
                return a && a->highlights.size() == 1 ? a->highlights[0].note.value_or(QString()) : QString();
            };
            if (!co_await waitFor([&] { return noteHeld() == u"Escaped"; })) {
                problem = QString::fromUtf8("Escape left the note as %1").arg(noteHeld());
                QCoreApplication::exit(4);
                co_return;
            }
            if (!co_await openNoteBox(window, QString::fromUtf8("Escaped"))) {
                problem = QString::fromUtf8("the box did not open again on the note typed");
                QCoreApplication::exit(4);
                co_return;
            }
            const QString boxValue = QString::fromUtf8(
                "document.activeElement && document.activeElement.tagName === 'TEXTAREA' ? document.activeElement.value : null");
            co_await xdotool(QString::fromUtf8("key ctrl+a"));
            co_await xdotool(QString::fromUtf8("type --delay 20 ") + typed);
            // What the person sees in the box, then the way out at once.
            const QDeadlineTimer seen(quillmar::testing::testDeadlineMs(10000));
            while ((co_await pageValue(window, boxValue)).toString() != typed && !seen.hasExpired())
                co_await QCoro::sleepFor(5ms);
            if ((co_await pageValue(window, boxValue)).toString() != typed) {
                problem = QString::fromUtf8("the box does not show what was typed");
                QCoreApplication::exit(4);
                co_return;
            }
            co_await takeWayOut(session, c.way);
        });
        watch = {};
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(code, 0);
        const std::optional<Article> stored = storedArticle(QString::fromUtf8("a"));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->highlights.size(), 1);
        EXPECT_EQ(stored->highlights[0].note.value_or(QString()), typed);
    }
}

// Sheets opened over one another, each over the same window: the one shown
// last takes the keys, and Ctrl+Q typed there quits with any set of them up.
TEST_F(FrontWindowKeys, CtrlQQuitsWithSheetsOverOneAnother)
{
    const std::vector<std::vector<int>> sets = {{4, 6}, {6, 4}, {4, 5}, {5, 4, 6}};
    for (const std::vector<int>& set : sets) {
        QString problem;
        QStringList names;
        bool quitSent = false;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            if (!co_await windowOnArticle(session, problem))
                co_return;
            QPointer<QWidget> front;
            for (const int index : set) {
                names.prepend(QString::fromUtf8(kFrontModals[index].name));
                front = co_await openModal(session, kFrontModals[index]);
                if (!front) {
                    problem = QString::fromUtf8("%1 did not open").arg(names.first());
                    QCoreApplication::exit(4);
                    co_return;
                }
            }
            problem = co_await waitUntilActive(front ? front->windowHandle() : nullptr);
            quitSent = true;
            co_await xdotool(QString::fromUtf8("key ctrl+q"));
        });
        SCOPED_TRACE(names.join(QString::fromUtf8(" over ")).toStdString());
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(quitSent);
        EXPECT_EQ(code, 0) << "Ctrl+Q did not quit";
        Speaker::shared().stop();
        if (Speaker::shared().wantsVoice())
            Speaker::shared().dismissVoiceRequest();
        (void)Speaker::shared().takeNotice();
        Defaults::shared().remove(QString::fromUtf8("voiceEngine"));
    }
}

// A tag typed in the Tags sheet's field, or a title in the "Rename" alert's,
// and not yet confirmed when Quillmar quits: no way out adds the tag or
// renames, and what is typed stays kept for the next start. The window
// frame's close (its button, as the window manager sends it) and Escape are
// the piece's cancel: nothing applied, nothing kept. Return in the alert
// renames.
TEST_F(FrontWindowKeys, ATagOrTitleTypedIsAppliedOnlyWhenConfirmed)
{
    struct TypedQuit {
        const char* name;
        std::optional<WayOut> way; // none: the key `key`, then Ctrl+Q
        const char* key;
    };
    const TypedQuit ways[] = {
        {"Ctrl+Q", WayOut::ctrlQ, nullptr},           {"File › Quit", WayOut::fileQuit, nullptr},
        {"SIGTERM", WayOut::sigterm, nullptr},        {"SIGINT", WayOut::sigint, nullptr},
        {"SIGHUP", WayOut::sighup, nullptr},          {"the close button", std::nullopt, "alt+F4"},
        {"Escape", std::nullopt, "Escape"},           {"Return", std::nullopt, "Return"},
    };
    struct Piece {
        const char* name;
        int modal; // in kFrontModals
        TypedField field;
    };
    const Piece pieces[] = {{"Tags", 4, TypedField::tag}, {"Rename", 5, TypedField::title}};
    const QString id = QString::fromUtf8("a");
    const QStringList tagsBefore{QString::fromUtf8("old")};
    const QString titleBefore = library->article(id).value_or(Article()).title;
    int round = 0;
    for (const Piece& piece : pieces) {
        for (const TypedQuit& c : ways) {
            const bool tags = piece.field == TypedField::tag;
            // Return in the Tags field adds the tag and leaves the sheet up: Done's part is tested with the sheet.
            if (tags && c.key && QString::fromLatin1(c.key) == u"Return")
                continue;
            SCOPED_TRACE(std::string(piece.name) + ", " + c.name);
            const QString typed = QString::fromUtf8("harbour%1").arg(++round);
            QFile::remove(typedText::path(piece.field));
            library->setTags(id, tagsBefore);
            library->rename(id, titleBefore);
            QString problem;
            ProgramQuit watch;
            std::unique_ptr<KeepTypedFields> keepFields;
            const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
                watchQuit(watch, session);
                keepFields = std::make_unique<KeepTypedFields>(*session.scene);
                if (!co_await windowOnArticle(session, problem))
                    co_return;
                const QPointer<QWidget> sheet = co_await openModal(session, kFrontModals[piece.modal]);
                const QPointer<QLineEdit> field = sheet ? sheet->findChild<QLineEdit*>() : nullptr;
                if (!field || !(problem = co_await waitUntilActive(sheet->windowHandle())).isEmpty()) {
                    problem.prepend(QString::fromUtf8("%1 did not come up: ").arg(QString::fromLatin1(piece.name)));
                    QCoreApplication::exit(4);
                    co_return;
                }
                co_await xdotool(QString::fromUtf8("type --delay 20 ") + typed);
                // What the person sees in the field, then the way out at once.
                if (!co_await waitFor([&] { return field && field->text() == typed; }, 10000)) {
                    problem = QString::fromUtf8("the field does not show what was typed");
                    QCoreApplication::exit(4);
                    co_return;
                }
                if (c.way) {
                    co_await takeWayOut(session, *c.way);
                    co_return;
                }
                co_await xdotool(QString::fromUtf8("key ") + QString::fromLatin1(c.key));
                if (!co_await waitFor([&] { return !sheet || !sheet->isVisible(); }, 10000)) {
                    problem = QString::fromUtf8("it stayed up");
                    QCoreApplication::exit(4);
                    co_return;
                }
                problem = co_await waitUntilActive(session.scene->window()->windowHandle());
                co_await takeWayOut(session, WayOut::ctrlQ);
            });
            watch = {};
            keepFields.reset();
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_EQ(code, 0);
            const bool confirmed = c.key && QString::fromLatin1(c.key) == u"Return";
            const std::optional<Article> stored = storedArticle(id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->tags, tagsBefore) << "a tag nobody confirmed was added";
            EXPECT_EQ(stored->title.toStdString(), (confirmed ? typed : titleBefore).toStdString());
            // A quit leaves the text for the next start; the piece's own way out lets it go.
            EXPECT_EQ(typedText::read(piece.field), (c.way ? TypedText{id, typed} : TypedText{}));
        }
    }
    QFile::remove(typedText::path(TypedField::tag));
    QFile::remove(typedText::path(TypedField::title));
    library->rename(id, titleBefore);
}

namespace {

// Runs `task` to its end on this thread's events, whatever quit an earlier
// session left asked for (which ends a local event loop at once).
void runToEnd(QCoro::Task<> task)
{
    bool ended = false;
    auto marking = [](QCoro::Task<> inner, bool& flag) -> QCoro::Task<> {
        co_await std::move(inner);
        flag = true;
    };
    auto running = marking(std::move(task), ended);
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The X window of the program shown last whose name matches `name` (a
// pattern of xdotool's; any for none), made active; empty when none showed
// within `ms`.
QCoro::Task<QString> activeProgramWindow(const QProcess& program, const QString& name = {}, int ms = 60000)
{
    QString search = QString::fromUtf8("search --onlyvisible --pid ") + QString::number(program.processId());
    if (!name.isEmpty())
        search += QString::fromUtf8(" --name ") + name;
    std::optional<QByteArray> found;
    const QDeadlineTimer shown(quillmar::testing::testDeadlineMs(ms));
    while (!(found = co_await xdotool(search)) && !shown.hasExpired())
        co_await QCoro::sleepFor(200ms);
    if (!found)
        co_return QString();
    const QString window = QString::fromLatin1(found->trimmed().split('\n').last());
    co_await xdotool(QString::fromUtf8("windowactivate --sync ") + window);
    co_return window;
}

// Starts the real program as the first Quillmar of a session of its own
// (its own runtime folder, no session bus) with `arguments`, and makes its
// window active once shown; what went wrong, or nothing.
QCoro::Task<QString> startProgram(QProcess& program, const QTemporaryDir& runtime, const QStringList& arguments = {})
{
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QString::fromUtf8("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8("unix:path=/nonexistent/bus"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kFrontProgram, arguments);
    if (!program.waitForStarted())
        co_return QString::fromUtf8("the program did not start");
    if ((co_await activeProgramWindow(program)).isEmpty())
        co_return QString::fromUtf8("the program's window never showed");
    co_return QString();
}

// Ends the program by `end`: "KILL" and "TERM" send that signal, anything
// else is a key typed into it. False when it did not end of itself.
bool endProgram(QProcess& program, const QString& end)
{
    // No process: a signal to id 0 would reach the whole group.
    if (program.processId() <= 0)
        return false;
    if (end == u"KILL")
        ::kill(pid_t(program.processId()), SIGKILL);
    else if (end == u"TERM")
        ::kill(pid_t(program.processId()), SIGTERM);
    else
        runToEnd([&]() -> QCoro::Task<> { co_await xdotool(QString::fromUtf8("key ") + end); }());
    const bool ended = program.waitForFinished(quillmar::testing::testDeadlineMs(30000));
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    return ended;
}

} // namespace

// A link typed into the add-link row of the real program, which then ends
// (SIGKILL, SIGTERM, Ctrl+Q) before it is submitted: the next start opens
// the row on it, with the keys in it. A link submitted from the row whose
// page is still loading when the program is killed is saved by the next start.
TEST_F(FrontWindowKeys, ALinkTypedInTheAddLinkRowComesBackWhicheverWayQuillmarEnds)
{
    struct LinkEnd {
        const char* name;
        bool submit;
        const char* end; // a signal's name, or an xdotool key
    };
    const LinkEnd cases[] = {
        {"typed, SIGKILL", false, "KILL"}, {"typed, SIGTERM", false, "TERM"},
        {"typed, Ctrl+Q", false, "ctrl+q"}, {"submitted, SIGKILL while its page loads", true, "KILL"},
    };
    LocalHttpServer::Response stalled = LocalHttpServer::Response::html("<html><head><title>Slow</title>");
    stalled.neverFinish = true;
    server.route(QString::fromUtf8("/slow"), stalled);
    const auto linkKept = [] { return typedText::read(TypedField::link).text; };
    int round = 0;
    for (const LinkEnd& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(typedText::path(TypedField::link));
        for (const QString& kept : linkJournal::addresses())
            linkJournal::strike(kept);
        const QString typed = c.submit ? server.url(QString::fromUtf8("/slow?n=%1").arg(++round)).toString()
                                       : QString::fromUtf8("https://example.com/half-typed/%1").arg(++round);
        QTemporaryDir childRuntime;
        QProcess program;
        QString problem;
        // The real program: its window found by its process, then typed into.
        runToEnd([&]() -> QCoro::Task<> {
            if (!(problem = co_await startProgram(program, childRuntime)).isEmpty())
                co_return;
            // The first letter, until the row has opened and taken it: a
            // window just shown may not take the keys yet.
            const QString first = typed.left(1);
            const QDeadlineTimer opened(quillmar::testing::testDeadlineMs(30000));
            do {
                co_await xdotool(QString::fromUtf8("key ctrl+n"));
                co_await xdotool(QString::fromUtf8("type ") + first);
            } while (!co_await waitFor([&] { return linkKept() == first; }, 1000) && !opened.hasExpired());
            co_await xdotool(QString::fromUtf8("type --delay 20 ") + typed.mid(1));
            if (!co_await waitFor([&] { return linkKept() == typed; })) {
                problem = QString::fromUtf8("what was typed was not kept: \"%1\"").arg(linkKept());
                co_return;
            }
            if (c.submit) {
                co_await xdotool(QString::fromUtf8("key Return"));
                if (!co_await waitFor([&] { return linkJournal::addresses().contains(typed); }))
                    problem = QString::fromUtf8("the submitted link was not written down");
            }
        }());
        EXPECT_TRUE(endProgram(program, QString::fromLatin1(c.end)));
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

        // The next start, watched as the program watches it.
        QString rowText;
        bool rowFocused = false;
        QString typedOn; // the row's text once a few more keys are typed
        std::unique_ptr<KeepTypedLink> keepLink;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            keepLink = std::make_unique<KeepTypedLink>(*session.scene);
            MainWindow& window = session.scene->ensure();
            problem = co_await waitUntilActive(window.windowHandle());
            AddLinkRow* row = window.list()->addLinkRow();
            if (!c.submit)
                co_await waitFor([&] { return row->isVisible() && row->field()->hasFocus(); }, 10000);
            rowText = row->isVisible() ? row->field()->text() : QString();
            rowFocused = row->field()->hasFocus();
            // The text is the person's own: more keys go on after it.
            if (!c.submit && rowFocused) {
                co_await xdotool(QString::fromUtf8("type --delay 20 /more"));
                co_await waitFor([&] { return row->field()->text().endsWith(u"/more"); }, 10000);
                typedOn = row->field()->text();
            }
            co_await xdotool(QString::fromUtf8("key ctrl+q"));
        });
        keepLink.reset();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(code, 0);
        if (c.submit) {
            EXPECT_TRUE(rowText.isEmpty()) << "the row came back after the link was submitted";
            EXPECT_TRUE(linkJournal::addresses().contains(typed)) << "the next start has nothing to save";
        } else {
            EXPECT_EQ(rowText, typed);
            EXPECT_TRUE(rowFocused);
            EXPECT_EQ(typedOn.toStdString(), (typed + QString::fromUtf8("/more")).toStdString())
                << "a key replaced the text that came back";
        }
    }
    QFile::remove(typedText::path(TypedField::link));
    for (const QString& kept : linkJournal::addresses())
        linkJournal::strike(kept);
}

// A tag typed into the Tags sheet of the real program and not yet added
// when the program ends: neither a quit (SIGTERM, Ctrl+Q) nor a kill adds
// it. The next start opens the article and the sheet on the text, with the
// keys in the field after it, where Return adds it and Escape drops it; a
// quit there adds nothing again and leaves it kept. Kept for an article
// deleted meanwhile, it is let go. Nothing typed is kept once the sheet is
// done with.
TEST_F(FrontWindowKeys, ATagTypedInTheTagsSheetComesBackAfterAKill)
{
    enum class Then { quit, enter, escape, deleted };
    struct TagEnd {
        const char* name;
        const char* end; // a signal's name, or an xdotool key
        Then then;       // at the next start
    };
    const TagEnd cases[] = {
        {"SIGKILL, then Return", "KILL", Then::enter},      {"SIGKILL, then Escape", "KILL", Then::escape},
        {"SIGTERM, then Return", "TERM", Then::enter},      {"Ctrl+Q, then Escape", "ctrl+q", Then::escape},
        {"SIGKILL, then Ctrl+Q", "KILL", Then::quit},       {"SIGKILL, the article deleted", "KILL", Then::deleted},
    };
    const QString id = QString::fromUtf8("a");
    const QStringList before{QString::fromUtf8("old")};
    const auto nothingKept = [] { return !QFile::exists(typedText::path(TypedField::tag)); };
    const auto tagKept = [] { return typedText::read(TypedField::tag); };
    int round = 0;
    for (const TagEnd& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(typedText::path(TypedField::tag));
        library->setTags(id, before);
        const QString typed = QString::fromUtf8("tidewater%1").arg(++round);
        const TypedText kept{id, typed};
        QTemporaryDir childRuntime;
        QProcess program;
        QString problem;
        runToEnd([&]() -> QCoro::Task<> {
            // The program opens the article it had open last, here "a".
            const QStringList arguments{QString::fromUtf8("-libraryPath"), dir.path(), QString::fromUtf8("-lastOpen"), id};
            if (!(problem = co_await startProgram(program, childRuntime, arguments)).isEmpty())
                co_return;
            // Tags… by its keys, until the sheet is up: the article opens
            // once the library has started.
            QString sheet;
            const QDeadlineTimer opened(quillmar::testing::testDeadlineMs(30000));
            do {
                co_await xdotool(QString::fromUtf8("key ctrl+t"));
                sheet = co_await activeProgramWindow(program, QString::fromUtf8("^Tags$"), 1000);
            } while (sheet.isEmpty() && !opened.hasExpired());
            if (sheet.isEmpty()) {
                problem = QString::fromUtf8("the Tags sheet never came up");
                co_return;
            }
            // The first letter, until the field has taken it: a window just
            // shown may not take the keys yet.
            const QString first = typed.left(1);
            do {
                co_await xdotool(QString::fromUtf8("key ctrl+a"));
                co_await xdotool(QString::fromUtf8("type ") + first);
            } while (!co_await waitFor([&] { return tagKept() == TypedText{id, first}; }, 1000) && !opened.hasExpired());
            co_await xdotool(QString::fromUtf8("type --delay 20 ") + typed.mid(1));
            if (!co_await waitFor([&] { return tagKept() == kept; }))
                problem = QString::fromUtf8("what was typed was not kept: \"%1\"").arg(tagKept().text);
        }());
        EXPECT_TRUE(endProgram(program, QString::fromLatin1(c.end)));
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(tagKept(), kept);
        EXPECT_EQ(storedArticle(id).value_or(Article()).tags, before) << "the way out added the tag";
        if (c.then == Then::deleted) {
            ASSERT_TRUE(QFile::remove(dir.filePath(id + QString::fromUtf8(".md"))));
        }
        library->loadNow();

        // The next start, watched as the program watches it.
        struct Shown {
            bool up = false;
            QString text;
            bool focused = false;
            std::optional<QString> selection;
        } shown;
        std::unique_ptr<KeepTypedFields> keepTag;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            keepTag = std::make_unique<KeepTypedFields>(*session.scene);
            MainWindow& window = session.scene->ensure();
            const auto editor = [&] { return window.tagSheet() ? window.tagSheet()->editor() : nullptr; };
            if (c.then != Then::deleted) {
                problem = co_await waitUntilActive([&] { return editor() ? editor()->windowHandle() : nullptr; });
                co_await waitFor([&] { return editor() && editor()->field()->hasFocus(); }, 10000);
            } else {
                problem = co_await waitUntilActive(window.windowHandle());
            }
            if (TagEditor* up = editor()) {
                shown = {up->isVisible() && up->id() == id, up->field()->text(), up->field()->hasFocus(),
                         window.state().fields().selection};
            }
            if (problem.isEmpty() && c.then == Then::enter) {
                // Typing goes on after the text, then Return adds it.
                co_await xdotool(QString::fromUtf8("type s"));
                if (!co_await waitFor([&] { return editor() && editor()->field()->text() == typed + u's'; }))
                    problem = QString::fromUtf8("the field shows \"%1\" after one more letter; ")
                                  .arg(editor() ? editor()->field()->text() : QString());
                co_await xdotool(QString::fromUtf8("key Return"));
                if (!co_await waitFor([&] {
                        return library->article(id).value_or(Article()).tags.contains(typed + u's') && nothingKept();
                    }))
                    problem += QString::fromUtf8("Return did not add the tag and let the text go");
            } else if (problem.isEmpty() && c.then == Then::escape) {
                co_await xdotool(QString::fromUtf8("key Escape"));
                if (!co_await waitFor([&] { return !editor() && nothingKept(); }))
                    problem = QString::fromUtf8("Escape did not close the sheet and let the text go");
                else
                    problem = co_await waitUntilActive(window.windowHandle());
            }
            co_await xdotool(QString::fromUtf8("key ctrl+q"));
        });
        keepTag.reset();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(code, 0);
        if (c.then == Then::quit)
            EXPECT_EQ(tagKept(), kept) << "the quit let what was typed go";
        else
            EXPECT_TRUE(nothingKept());
        if (c.then != Then::deleted) {
            EXPECT_TRUE(shown.up) << "the Tags sheet is not up on the article";
            EXPECT_EQ(shown.text, typed);
            EXPECT_TRUE(shown.focused);
            EXPECT_EQ(shown.selection, std::optional<QString>(id));
            EXPECT_EQ(storedArticle(id).value_or(Article()).tags,
                      c.then == Then::enter ? before + QStringList{typed + u's'} : before);
        } else {
            EXPECT_FALSE(shown.up) << "the Tags sheet came up with nothing kept for it";
        }
    }
    QFile::remove(typedText::path(TypedField::tag));
}

namespace {

// The keys that choose `item` of the menu `menu` of the program's menu bar
// as a person does without the mouse: Alt to the menu bar, Right along it
// to the menu, Down to open it and on to the item, then Return. How far
// each lies comes from the menus the program makes (every item of
// wireMainWindow's there, the settings as this test has them).
QString menuKeys(const QString& menu, const QString& item)
{
    const auto none = [] {};
    const QList<MenuBarMenu> menus = menuBarMenus({none, none, none, none, none, none, none, none, none});
    QStringList keys{QString::fromUtf8("alt")};
    for (const MenuBarMenu& each : menus) {
        if (each.title == menu) {
            keys << QString::fromUtf8("Down");
            for (const MenuBarItem& entry : each.items) {
                if (entry.title == item)
                    return QString::fromUtf8("key --delay 60 ") + keys.join(u' ') + QString::fromUtf8(" Return");
                if (entry.shown && entry.kind != MenuBarItem::Kind::divider)
                    keys << QString::fromUtf8("Down");
            }
            return QString();
        }
        keys << QString::fromUtf8("Right");
    }
    return QString();
}

// The Follows window of this process, once shown.
FollowingWindow* shownFollowingWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<FollowingWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// A new title typed into the "Rename" alert of the real program and an
// address typed into its Follows window, neither confirmed when the program
// ends. Whichever way it ends (a kill, SIGTERM, Ctrl+Q) nothing is renamed,
// and the next start opens the alert on the title again, with the keys in
// the field after it; only Return there renames, and a quit there renames
// nothing and leaves the title kept. The address is in the Follows window
// when it is next opened, whichever way, until it is cleared.
TEST_F(FrontWindowKeys, ATitleAndAnAddressTypedComeBackWhicheverWayQuillmarEnds)
{
    struct FieldsEnd {
        const char* name;
        const char* end; // a signal's name, or an xdotool key
        bool thenQuit;   // at the next start Ctrl+Q, instead of Return, in the alert
    };
    const FieldsEnd cases[] = {{"SIGKILL, then Return", "KILL", false},
                               {"SIGTERM, then Return", "TERM", false},
                               {"Ctrl+Q, then Return", "ctrl+q", false},
                               {"SIGKILL, then Ctrl+Q", "KILL", true}};
    const QString id = QString::fromUtf8("a");
    const auto titleKept = [] { return typedText::read(TypedField::title); };
    const auto addressKept = [] { return typedText::read(TypedField::address).text; };
    const QString followKeys = menuKeys(QString::fromUtf8("View"), QString::fromUtf8("Following…"));
    const QString renameKeys = menuKeys(QString::fromUtf8("Article"), QString::fromUtf8("Rename…"));
    ASSERT_FALSE(followKeys.isEmpty() || renameKeys.isEmpty());
    int round = 0;
    for (const FieldsEnd& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(typedText::path(TypedField::title));
        QFile::remove(typedText::path(TypedField::address));
        const QString before = library->article(id).value_or(Article()).title;
        const QString title = QString::fromUtf8("Harbour-Lights-%1").arg(++round);
        const QString address = QString::fromUtf8("aeon.co/half-typed-%1").arg(round);
        QTemporaryDir childRuntime;
        QProcess program;
        QString problem;
        runToEnd([&]() -> QCoro::Task<> {
            // The menus as this test counts them: the same voice setting.
            const QStringList arguments{QString::fromUtf8("-libraryPath"), dir.path(),
                                        QString::fromUtf8("-lastOpen"),    id,
                                        QString::fromUtf8("-voiceEngine"), setting::voiceEngine.get()};
            if (!(problem = co_await startProgram(program, childRuntime, arguments)).isEmpty())
                co_return;
            const QString main = co_await activeProgramWindow(program);
            // Each piece by its menu's keys until it is up: the window just
            // shown may not take the keys yet.
            const auto openByKeys = [&](const QString& keys, const QString& name) -> QCoro::Task<bool> {
                const QDeadlineTimer opened(quillmar::testing::testDeadlineMs(30000));
                do {
                    co_await xdotool(QString::fromUtf8("windowactivate --sync ") + main);
                    co_await xdotool(keys);
                    if (!(co_await activeProgramWindow(program, name, 2000)).isEmpty())
                        co_return true;
                    co_await xdotool(QString::fromUtf8("key Escape Escape"));
                } while (!opened.hasExpired());
                co_return false;
            };
            // Typed into the field in front, its first letter until kept.
            const auto typeKept = [&](const QString& text, std::function<QString()> kept) -> QCoro::Task<bool> {
                const QDeadlineTimer typing(quillmar::testing::testDeadlineMs(30000));
                do {
                    co_await xdotool(QString::fromUtf8("key ctrl+a"));
                    co_await xdotool(QString::fromUtf8("type ") + text.left(1));
                } while (!co_await waitFor([&] { return kept() == text.left(1); }, 1000) && !typing.hasExpired());
                co_await xdotool(QString::fromUtf8("type --delay 20 ") + text.mid(1));
                co_return co_await waitFor([&] { return kept() == text; });
            };
            if (!co_await openByKeys(followKeys, QString::fromUtf8("^Following$"))) {
                problem = QString::fromUtf8("the Follows window never came up");
                co_return;
            }
            if (!co_await typeKept(address, addressKept)) {
                problem = QString::fromUtf8("the address typed was not kept: \"%1\"").arg(addressKept());
                co_return;
            }
            // Closed by its Escape: what is typed stays kept.
            co_await xdotool(QString::fromUtf8("key Escape"));
            if (!co_await openByKeys(renameKeys, QString::fromUtf8("^Rename$"))) {
                problem = QString::fromUtf8("the Rename alert never came up");
                co_return;
            }
            if (!co_await typeKept(title, [&] { return titleKept().article == id ? titleKept().text : QString(); }))
                problem = QString::fromUtf8("the title typed was not kept: \"%1\"").arg(titleKept().text);
        }());
        EXPECT_TRUE(endProgram(program, QString::fromLatin1(c.end)));
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(addressKept().toStdString(), address.toStdString());
        EXPECT_EQ(titleKept(), (TypedText{id, title}));
        EXPECT_EQ(storedArticle(id).value_or(Article()).title.toStdString(), before.toStdString())
            << "the way out renamed the article";
        library->loadNow();

        // The next start, watched as the program watches it.
        struct Shown {
            bool renaming = false;
            QString title;
            bool titleSelected = true;
            std::optional<QString> selection;
            QString address;
        } shown;
        std::unique_ptr<KeepTypedFields> keepFields;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            keepFields = std::make_unique<KeepTypedFields>(*session.scene);
            MainWindow& window = session.scene->ensure();
            const auto alert = [&] { return window.sheets().sheet(QString::fromUtf8("rename")); };
            const auto field = [&] { return alert() ? alert()->findChild<QLineEdit*>() : nullptr; };
            problem = co_await waitUntilActive([&] { return alert() ? alert()->windowHandle() : nullptr; });
            co_await waitFor([&] { return field() && field()->hasFocus(); }, 10000);
            if (QLineEdit* up = field())
                shown = {up->isVisible(), up->text(), up->hasSelectedText(), window.state().fields().selection, {}};
            if (!c.thenQuit) {
                // Typing goes on after the text; Return renames.
                co_await xdotool(QString::fromUtf8("type s"));
                if (!co_await waitFor([&] { return field() && field()->text() == title + u's'; }))
                    problem += QString::fromUtf8("the field shows \"%1\" after one more letter; ")
                                   .arg(field() ? field()->text() : QString());
                co_await xdotool(QString::fromUtf8("key Return"));
                if (!co_await waitFor([&] {
                        return library->article(id).value_or(Article()).title == title + u's' &&
                               !QFile::exists(typedText::path(TypedField::title));
                    }))
                    problem += QString::fromUtf8("Return did not rename and let the text go; ");
            }
            session.menus->action(QString::fromUtf8("View"), QString::fromUtf8("Following…"))->trigger();
            problem += co_await waitUntilActive(
                [] { return shownFollowingWindow() ? shownFollowingWindow()->windowHandle() : nullptr; });
            if (FollowingWindow* follows = shownFollowingWindow()) {
                QLineEdit* field = follows->findChild<QLineEdit*>();
                shown.address = field->text();
                // Cleared, it is let go.
                co_await xdotool(QString::fromUtf8("key ctrl+a BackSpace"));
                if (!co_await waitFor([&] { return field->text().isEmpty() && addressKept().isEmpty(); }))
                    problem += QString::fromUtf8("the address cleared is still kept");
            }
            co_await xdotool(QString::fromUtf8("key ctrl+q"));
        });
        keepFields.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(shown.address.toStdString(), address.toStdString());
        EXPECT_TRUE(shown.renaming) << "the Rename alert is not up";
        EXPECT_EQ(shown.title.toStdString(), title.toStdString());
        EXPECT_FALSE(shown.titleSelected) << "the next key would replace the title typed";
        EXPECT_EQ(shown.selection, std::optional<QString>(id));
        if (c.thenQuit) {
            EXPECT_EQ(storedArticle(id).value_or(Article()).title.toStdString(), before.toStdString())
                << "the quit renamed the article";
            EXPECT_EQ(titleKept(), (TypedText{id, title})) << "the quit let the title typed go";
        } else {
            EXPECT_EQ(storedArticle(id).value_or(Article()).title.toStdString(), (title + u's').toStdString());
            EXPECT_FALSE(QFile::exists(typedText::path(TypedField::title)));
        }
    }
    QFile::remove(typedText::path(TypedField::title));
    QFile::remove(typedText::path(TypedField::address));
}

// A search typed into the live window over articles of 650 KB whose only
// match lies deep in the body: each one's row shows its own snippet around
// the match, sized to hold it, once it is cut.
TEST_F(FrontWindowKeys, ASearchOverLongArticlesShowsEachRowsSnippet)
{
    const QString filler = QString::fromUtf8("Harbour dues were paid at the old quay each spring. ").repeated(13'000);
    QStringList longIDs;
    for (int i = 0; i < 3; ++i) {
        Article a = frontArticle(QString::fromUtf8("long%1").arg(i));
        a.title = QString::fromUtf8("A long ledger %1").arg(i);
        a.excerpt = QString::fromUtf8("The ledger opens.");
        a.body = filler + QString::fromUtf8("At last the pilot%1 boat came in. ").arg(i) + filler.left(2000);
        ASSERT_GT(a.body.size(), 650'000);
        library->add(a);
        longIDs << a.id;
    }
    QStringList problems;
    const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
        MainWindow& window = session.scene->ensure();
        if (const QString broken = co_await waitUntilActive(window.windowHandle()); !broken.isEmpty()) {
            problems << broken;
            QCoreApplication::exit(4);
            co_return;
        }
        ListView& list = *window.list();
        const auto rowOf = [&](const QString& id) -> qsizetype {
            for (qsizetype i = 0; i < list.rows().size(); ++i)
                if (list.rows()[i].kind == ListRowKind::article && list.rows()[i].key() == id)
                    return i;
            return -1;
        };
        const int plainHeight = rowOf(longIDs[0]) >= 0 ? list.rowRect(rowOf(longIDs[0])).height() : 0;
        co_await xdotool(QString::fromUtf8("key ctrl+f"));
        co_await QCoro::sleepFor(300ms);
        co_await xdotool(QString::fromUtf8("type --delay 30 pilot"));
        for (const QString& id : longIDs) {
            const Article article = *library->article(id);
            const std::optional<QString> expected = searchSnippet(article, QString::fromUtf8("pilot"));
            if (!expected || !expected->contains(QString::fromUtf8("pilot") + id.back())) {
                problems << QString::fromUtf8("%1: the fixture gives no snippet").arg(id);
                continue;
            }
            const bool shown = co_await waitFor([&] {
                const qsizetype row = rowOf(id);
                if (row < 0)
                    return false;
                list.viewport()->repaint();
                return list.snippet(row) == expected;
            });
            const qsizetype row = rowOf(id);
            if (!shown)
                problems << QString::fromUtf8("%1 shows %2").arg(id, row < 0 ? QString::fromUtf8("no row")
                                                                           : list.snippet(row).value_or(QString::fromUtf8("no snippet")));
            else if (list.rowRect(row).height() <= plainHeight)
                problems << QString::fromUtf8("%1's row is not sized for its snippet").arg(id);
        }
        co_await xdotool(QString::fromUtf8("key ctrl+q"));
    });
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QString::fromUtf8("; ")).toStdString();
    EXPECT_EQ(code, 0);
}

// The voice sheet up over the window while the voice is downloaded, and
// Quillmar quits (Ctrl+Q, File › Quit, SIGTERM): the quit ends at once, the
// download with it, and nothing of the half-fetched archive is left beside
// the voices.
TEST_F(FrontWindowKeys, QuittingWhileTheVoiceDownloadsEndsTheDownloadAndKeepsNothingOfIt)
{
    LocalHttpServer::Response stalled;
    stalled.body = QByteArray(4 * 1024 * 1024, 'x');
    stalled.neverFinish = true;
    server.route(QString::fromUtf8("/voice.tar.bz2"), stalled);
    QuillmarVoice& voice = QuillmarVoice::shared();
    ASSERT_FALSE(voice.ready()) << "a voice is installed: nothing to download";
    VoiceSource source;
    source.url = server.url(QString::fromUtf8("/voice.tar.bz2"));
    source.size = stalled.body.size();
    source.allowLoopbackHttp = true;
    voice.setSource(source);
    const QDir voices(voice.places().voices);
    const auto leftOver = [&] { return voices.entryList({QString::fromUtf8(".download-*")}, QDir::Files | QDir::Hidden); };
    const NoteQuit cases[] = {{"Ctrl+Q", WayOut::ctrlQ}, {"File › Quit", WayOut::fileQuit}, {"SIGTERM", WayOut::sigterm}};
    for (const NoteQuit& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        bool quitTaken = false;
        const int hitsBefore = server.hits(QString::fromUtf8("/voice.tar.bz2"));
        QObject refused;
        ProgramQuit watch;
        const int code = runSession([&](FrontSession& session) -> QCoro::Task<> {
            watchQuit(watch, session);
            if (!co_await windowOnArticle(session, problem))
                co_return;
            const QPointer<QWidget> up = co_await openModal(session, kFrontModals[6]);
            auto* sheet = qobject_cast<VoiceSheet*>(up.data());
            if (!sheet || !(problem = co_await waitUntilActive(sheet->windowHandle())).isEmpty()) {
                problem.prepend(QString::fromUtf8("the voice sheet did not come up: "));
                QCoreApplication::exit(4);
                co_return;
            }
            // "Download and Listen", clicked.
            const QPoint at = sheet->downloadButton()->mapToGlobal(sheet->downloadButton()->rect().center());
            co_await clickAt(at);
            if (!co_await waitFor([&] {
                    return voice.fetching().has_value() && server.hits(QString::fromUtf8("/voice.tar.bz2")) > hitsBefore;
                })) {
                problem = QString::fromUtf8("the download never started");
                QCoreApplication::exit(4);
                co_return;
            }
            // A quit refused ends the session here.
            QTimer::singleShot(quillmar::testing::testDeadlineMs(30000), &refused, [] { QCoreApplication::exit(5); });
            quitTaken = true;
            co_await takeWayOut(session, c.way);
        });
        watch = {};
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(quitTaken);
        EXPECT_EQ(code, 0) << (code == 5 ? "the quit was refused" : "");
        EXPECT_FALSE(voice.fetching().has_value());
        EXPECT_EQ(leftOver(), QStringList());
        EXPECT_FALSE(voice.ready());
        Speaker::shared().stop();
        if (Speaker::shared().wantsVoice())
            Speaker::shared().dismissVoiceRequest();
        (void)Speaker::shared().takeNotice();
        Defaults::shared().remove(QString::fromUtf8("voiceEngine"));
    }
}
