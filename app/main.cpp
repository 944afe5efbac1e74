// The application entry: prepares the web engine, reads the launch options
// and shows the main window, whose content makes the library. Closing the
// last window, the Quit command and a termination signal quit. With
// `--screenshot FILE` it paints the window into a picture and quits.
#include "app/about.h"
#include "app/intents.h"
#include "app/carry_over.h"
#include "app/desktop_notice.h"
#include "app/launch_flags.h"
#include "app/link_journal.h"
#include "app/native_manifests.h"
#include "app/quit_signals.h"
#include "app/running_instance.h"
#include "app/views/instance_wiring.h"
#include "app/views/imports_under_way.h"
#include "app/views/keep_typed_fields.h"
#include "app/views/keep_typed_link.h"
#include "app/views/keep_typed_note.h"
#include "app/views/keys_between_windows.h"
#include "app/views/main_scene.h"
#include "app/views/quit_after_saves.h"
#include "app/views/screenshot.h"
#include "app/views/services.h"
#include "app/views/app_wiring.h"

#include "listening/voice_speakers.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "window/window_events.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/web_engine.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// Whether Qt has a screen to show a window on: an X or Wayland display, or
// a platform of its own named (offscreen, a VNC server).
bool hasDisplay(const QStringList& arguments)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        arguments.contains(QStringLiteral("-platform")) || arguments.contains(QStringLiteral("--platform")))
        return true;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return !platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) &&
           !platform.startsWith(QLatin1String("wayland"));
}

int notAnswering()
{
    std::fprintf(stderr, "quillmar: %s\n", qPrintable(quillmar::kNotAnsweringText));
    quillmar::showDesktopNoticeAndWait(quillmar::kNotAnsweringText);
    return quillmar::kExitNotAnswering;
}

// How long a launch whose request went unanswered waits for a Quillmar that
// is quitting to end.
constexpr int kQuittingEndsMs = 3000;
// How long a launch waits in all for a Quillmar that said it is quitting to
// end, asking it again now and then (a quit may yet be turned back).
constexpr int kQuitEndsMs = 60000;
constexpr int kAskAgainMs = 5000;

// Whether the Quillmar that held the lock has ended within `ms`: this launch
// then holds the lock.
bool instanceEnded(quillmar::RunningInstance& instance, int ms = kQuittingEndsMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (instance.takeLock())
            return true;
        QThread::msleep(100);
    } while (waited.elapsed() < ms);
    return instance.takeLock();
}

// A request that reached no Quillmar that lives on: the links it handed over
// were written down first, so the next start saves them; the launch says so.
int notTaken(quillmar::RunningInstance& instance, bool kept)
{
    if (kept && instanceEnded(instance)) {
        std::printf("%s\n", qPrintable(quillmar::kSaveKeptDialog));
        return quillmar::kExitSaveKept;
    }
    const int code = notAnswering();
    if (kept)
        std::printf("%s\n", qPrintable(quillmar::kLinkKeptText));
    return code;
}

// Writes down the links this launch hands over before it hands them: true
// when there were some and they are kept.
bool keepHandedLinks(const QStringList& addresses)
{
    if (addresses.isEmpty())
        return false;
    return quillmar::linkJournal::keep(addresses);
}

// The running Quillmar's reply to `call`, asked as long as it says it is
// quitting and has not ended. None when it ended (this launch then holds the
// lock) or did not reply.
std::optional<QVariantList> askWhileQuitting(quillmar::RunningInstance& instance, const quillmar::InstanceCall& call,
                                             bool& ended)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!instance.answers())
            return std::nullopt;
        std::optional<QVariantList> reply = instance.call(call);
        if (!instance.metQuitting() || waited.elapsed() >= kQuitEndsMs)
            return reply;
        if (instanceEnded(instance, kAskAgainMs)) {
            ended = true;
            return std::nullopt;
        }
    }
}

// A later launch: hands its request to the running Quillmar and tells how
// it went. Needs no display. None when the running Quillmar was quitting
// and has ended: this launch then starts in its place.
std::optional<int> handOver(quillmar::RunningInstance& instance, const quillmar::LaunchFlags& flags)
{
    const quillmar::InstanceFlags& asked = flags.instance;
    instance.setStillWaiting([](bool taken) {
        std::fprintf(stderr, "quillmar: %s\n",
                     qPrintable(taken ? quillmar::kStillWorkingText : quillmar::kStillWaitingText));
        std::fflush(stderr);
    });
    bool ended = false;
    if (asked.saveLink || asked.unreadCount || asked.readLatest) {
        const std::optional<QString> address =
            asked.saveLink ? quillmar::linkJournal::addressOfSaveLink(*asked.saveLink) : std::nullopt;
        // The web address it stands for (a quillmar: save link carries one),
        // else as given, for the running Quillmar to say what is wrong with it.
        const quillmar::InstanceCall call =
            asked.saveLink ? quillmar::InstanceCall{QStringLiteral("SaveLink"), {address.value_or(*asked.saveLink)}}
            : asked.readLatest ? quillmar::InstanceCall{QStringLiteral("ReadLatest"), {}}
                               : quillmar::InstanceCall{QStringLiteral("UnreadCount"), {}};
        const bool kept = keepHandedLinks(address ? QStringList{*address} : QStringList{});
        // Written down: a signal may end this launch now.
        quillmar::releaseQuitSignals();
        // Saving a page may take its time, and so may a start with a large
        // library; the quick question first tells one that is stopped from
        // one that is busy.
        const std::optional<QVariantList> reply = askWhileQuitting(instance, call, ended);
        if (ended)
            return std::nullopt;
        if (!reply) {
            // A Quillmar that ended as it was asked took nothing of a
            // request that keeps no link: it is answered as by a start.
            if (!kept && instanceEnded(instance))
                return std::nullopt;
            return notTaken(instance, kept);
        }
        QString dialog = reply->value(asked.readLatest ? 0 : 1).toString();
        // A Quillmar whose library is gone is ending: the link waits for the
        // next start.
        if (dialog == quillmar::kNotReadyDialog && kept)
            dialog = quillmar::kSaveKeptDialog;
        std::printf("%s\n", qPrintable(dialog));
        if (dialog == quillmar::kNotReadyDialog)
            return quillmar::kExitNotRunning;
        if (dialog == quillmar::kSaveKeptDialog)
            return quillmar::kExitSaveKept;
        if (asked.saveLink && !reply->value(0).toBool())
            return quillmar::kExitNotSaved;
        return quillmar::kExitDone;
    }
    const quillmar::InstanceCall call = !asked.links.isEmpty() ? quillmar::openCall(asked.links)
                                        : asked.action          ? quillmar::actionCall(*asked.action)
                                                                : quillmar::activateCall();
    QStringList addresses;
    for (const QString& link : asked.links)
        if (const std::optional<QString> address = quillmar::linkJournal::addressOfQuillmarLink(link))
            addresses << *address;
    const bool kept = keepHandedLinks(addresses);
    quillmar::releaseQuitSignals();
    // The running one answers these as soon as its main thread is free,
    // before it acts on them; one that is still loading its library takes
    // them late. One that ended meanwhile took nothing: this launch starts.
    if (!askWhileQuitting(instance, call, ended)) {
        if (ended || instanceEnded(instance))
            return std::nullopt;
        return notTaken(instance, kept);
    }
    QStringList options = flags.rest.mid(1);
    options = options.mid(0, options.indexOf(QStringLiteral("--webEngineArgs")));
    if (!options.isEmpty())
        quillmar::logLine(QStringLiteral("instance"),
                          QStringLiteral("Quillmar already runs: this launch's options are not applied"));
    return quillmar::kExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    // A signal (a logout just after the desktop handed a link over) waits
    // until the link is written down and the signals quit as the Quit
    // command does.
    quillmar::holdQuitSignals();
    // The options are read before any application object: help, the
    // version, a mistake and a request for the running Quillmar need no
    // display.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const quillmar::LaunchFlags early = quillmar::takeLaunchFlags(raw);
    if (early.help) {
        std::printf("%s", qPrintable(quillmar::launchHelpText()));
        return quillmar::kExitDone;
    }
    if (early.version) {
        std::printf("Quillmar %s\n", qPrintable(quillmar::appVersionText()));
        return quillmar::kExitDone;
    }
    for (const QString& problem : early.problems)
        std::fprintf(stderr, "quillmar: %s\n", qPrintable(problem));
    if (!early.problems.isEmpty())
        return quillmar::kExitUsage;

    // One Quillmar per session: a later launch hands its request to the
    // running one and ends before it makes a library. Screenshots run alone.
    const quillmar::InstanceFlags& asked = early.instance;
    quillmar::RunningInstance instance;
    if (!early.screenshot) {
        if (!instance.takeLock()) {
            const std::vector<char*> given(argv, argv + argc + 1);
            QCoreApplication core(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
            QCoreApplication::setOrganizationName(QStringLiteral("Quillmar"));
            if (const std::optional<int> handed = handOver(instance, early))
                return *handed;
            // The running Quillmar was quitting and has ended: this launch
            // starts again as the first, as though the person launched it
            // now, and carries out its request as such. The lock goes with
            // the exec.
            std::fflush(stdout);
            ::execv("/proc/self/exe", given.data());
            quillmar::logLine(QStringLiteral("instance"),
                              QStringLiteral("Could not start again: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return notAnswering();
        }
        if (asked.saveLink) {
            // No Quillmar runs: the link waits for the next start, which
            // saves it.
            QCoreApplication core(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
            QCoreApplication::setOrganizationName(QStringLiteral("Quillmar"));
            const std::optional<QString> address = quillmar::linkJournal::addressOfSaveLink(*asked.saveLink);
            if (!address) {
                std::printf("%s\n", qPrintable(quillmar::kNotSavedDialog));
                return quillmar::kExitNotSaved;
            }
            if (!quillmar::linkJournal::keep({*address})) {
                std::printf("%s\n", qPrintable(quillmar::kNotReadyDialog));
                return quillmar::kExitNotRunning;
            }
            std::printf("%s\n", qPrintable(quillmar::kNotRunningKeptDialog));
            return quillmar::kExitSaveKept;
        }
        if (asked.unreadCount) {
            // No Quillmar runs, so there is no library to ask.
            std::printf("%s\n", qPrintable(quillmar::kNotRunningText));
            return quillmar::kExitNotRunning;
        }
    }
    // The save links this first launch was given are written down before
    // anything else, so a start that ends early leaves them for the next.
    QStringList unkept;
    bool keptLinks = false;
    if (!early.screenshot) {
        QStringList addresses;
        for (const QString& link : asked.links)
            if (const std::optional<QString> address = quillmar::linkJournal::addressOfQuillmarLink(link))
                addresses << *address;
        QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quillmar"));
        if (!addresses.isEmpty() && !quillmar::linkJournal::keep(addresses))
            unkept = addresses;
        keptLinks = !addresses.isEmpty() && unkept.isEmpty();
    }
    if (!hasDisplay(raw)) {
        std::fprintf(stderr, "quillmar: %s\n", qPrintable(quillmar::kNoDisplayText));
        // The links are written down all the same: the next start saves them.
        if (keptLinks) {
            std::printf("%s\n", qPrintable(quillmar::kNotRunningKeptDialog));
            return quillmar::kExitSaveKept;
        }
        return quillmar::kExitUsage;
    }

    quillmar::WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setDesktopFileName(QStringLiteral("com.brackenshore.Quillmar"));
    quillmar::quitOnTerminationSignals(app);
    instance.setBeforeRequest(quillmar::actOnUnreadQuitSignals);
    quillmar::releaseQuitSignals();
    quillmar::keepKeysBetweenWindows(app);

    // Again without Qt's own options, which the application took.
    const quillmar::LaunchFlags flags = quillmar::takeLaunchFlags(QCoreApplication::arguments());
    for (const QString& problem : flags.problems)
        std::fprintf(stderr, "quillmar: %s\n", qPrintable(problem));
    if (!flags.problems.isEmpty())
        return quillmar::kExitUsage;
    if (!flags.screenshot && !instance.claim()) {
        // No other Quillmar lives, yet this one could not be served: it
        // runs, and later launches cannot reach it.
        quillmar::logLine(QStringLiteral("instance"),
                          QStringLiteral("Later launches cannot reach this Quillmar; it runs alone"));
    }
    quillmar::Defaults::shared().setArguments(flags.rest);
    quillmar::settleVoiceDefaults();
    quillmar::Defaults::shared().registerDefaults({{QStringLiteral("suggestTags"), true}});
    quillmar::carryOverDefaults(quillmar::Defaults::shared());
    // Applied once here; the look follows later changes of the setting itself.
    quillmar::applyAppearance(quillmar::Defaults::shared().string(QStringLiteral("appearance")));
    quillmar::loadBundledFonts();

    if (flags.screenshot) {
        quillmar::Library& library = quillmar::appLibrary();
        quillmar::MainWindow window(&library);
        quillmar::wireMainWindow(window, library);
        window.show();
        int status = 1;
        bool done = false;
        [](quillmar::MainWindow& window, quillmar::ScreenshotRequest request, int& status,
           bool& done) -> QCoro::Task<> {
            status = co_await quillmar::takeScreenshot(window, request);
            done = true;
            QCoreApplication::exit(status);
        }(window, *flags.screenshot, status, done);
        const int code = done ? status : app.exec();
        return code;
    }

    // The main window's content is the first to need the library, which is
    // made then; a window made again after a close starts up again, without
    // this launch's options.
    quillmar::MainScene scene([] {
        quillmar::Library& library = quillmar::appLibrary();
        auto* window = new quillmar::MainWindow(&library);
        quillmar::wireMainWindow(*window, library);
        return window;
    });
    QObject::connect(&scene, &quillmar::MainScene::made, [](quillmar::MainWindow& window, bool again) {
        if (again)
            window.startUp(quillmar::LaunchOptions{});
    });
    quillmar::writeNativeMessagingManifests();
    quillmar::Intents intents([] { return quillmar::Library::shared(); });
    quillmar::QuitAfterSaves quit([] { return quillmar::Library::shared(); }, scene);
    quillmar::KeepTypedNote keepNote(scene);
    quillmar::KeepTypedLink keepLink(scene);
    quillmar::KeepTypedFields keepFields(scene);
    quillmar::ImportsUnderWay imports(scene);
    quillmar::wireRunningInstance(instance, scene, intents, &quit);
    quillmar::MainWindow& window = scene.ensure();
    window.startUp(quillmar::LaunchOptions::read(quillmar::Defaults::shared()));
    // What this first launch was asked, once its window is up: the links
    // written down (by this launch, by launches that found no Quillmar, and
    // those a start before did not get in) saved, then the rest.
    QTimer::singleShot(0, &window, [&scene, &intents, &asked, &quit, &unkept] {
        quillmar::saveKeptLinks(scene.ensure(), &quit, unkept);
        if (asked.action)
            quillmar::runDesktopAction(*asked.action, intents);
        if (asked.readLatest)
            [](quillmar::Intents* intents) -> QCoro::Task<> {
                auto task = intents->readLatest();
                const quillmar::IntentAnswer answer = co_await task;
                std::printf("%s\n", qPrintable(answer.dialog));
            }(&intents);
    });
    return app.exec();
}
