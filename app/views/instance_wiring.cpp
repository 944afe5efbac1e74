#include "app/views/instance_wiring.h"

#include "app/desktop_notice.h"
#include "app/intents.h"
#include "app/link_journal.h"
#include "app/running_instance.h"
#include "app/views/front_window.h"
#include "app/views/main_scene.h"
#include "app/views/quit_after_saves.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "window/views/main_window.h"
#include "window/window_events.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

#include <QCoroTask>

namespace quillmar {

namespace {

QCoro::Task<> answerIntent(Intents* intents, QString method, QVariantList arguments,
                           std::function<void(QVariantList)> reply, QPointer<QuitAfterSaves> quit)
{
    if (method == QLatin1String("SaveLink")) {
        // Answered once: by the save, or by a quit that came first.
        auto answered = std::make_shared<bool>(false);
        auto once = [reply, answered](QVariantList values) {
            if (std::exchange(*answered, true))
                return false;
            reply(std::move(values));
            return true;
        };
        const QString given = arguments.value(0).toString();
        // Written down before anything else, so no way out loses it.
        const std::optional<QString> kept = linkJournal::addressOfSaveLink(given);
        // The web address a quillmar: save link carries is the one saved.
        const QString address = kept.value_or(given);
        if (kept)
            linkJournal::keep({*kept});
        const int ticket =
            quit ? quit->waitingLaunch(QUrl(address), [once] { once({false, kSaveKeptDialog}); }) : 0;
        auto task = intents->saveLink(address);
        const IntentAnswer answer = co_await task;
        if (quit)
            quit->ended(ticket);
        const bool saved = answer.dialog != kNotSavedDialog && answer.dialog != kNotReadyDialog;
        // Struck out once in the library, or once the launch was told it failed.
        if (once({saved, answer.dialog}) ? answer.dialog != kNotReadyDialog : saved) {
            if (kept)
                linkJournal::strike(*kept);
            if (!saved && quit && kept)
                quit->failureTold(QUrl(*kept));
        }
    } else if (method == QLatin1String("ReadLatest")) {
        auto task = intents->readLatest();
        const IntentAnswer answer = co_await task;
        reply({answer.dialog});
    } else {
        auto task = intents->unreadCount();
        const IntentAnswer answer = co_await task;
        reply({answer.count, answer.dialog});
    }
}

QCoro::Task<> noticeOf(QCoro::Task<IntentAnswer> task)
{
    const IntentAnswer answer = co_await task;
    showDesktopNotice(answer.dialog);
}

} // namespace

void raiseMainWindow(MainWindow& window, const QVariantMap& platformData)
{
    // Wayland hands focus over with the sender's token; X11 with its startup id.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const QString startup = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    if (!startup.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startup.toUtf8());
    // A modal window up over it is the one the keys go to.
    raiseToFront(window);
}

void runDesktopAction(const QString& name, Intents& intents)
{
    if (name == QLatin1String("save-link")) {
        // An action cannot ask for a link: the add-link row does.
        NotificationCenter::shared().post(QStringLiteral("vorrel.saveLink"));
    } else if (name == QLatin1String("read-latest")) {
        noticeOf(intents.readLatest());
    } else if (name == QLatin1String("unread-count")) {
        noticeOf(intents.unreadCount());
    } else {
        logLine(QStringLiteral("instance"), QStringLiteral("Unknown action %1").arg(name.left(40)));
    }
}

// How long after a quit went on this Quillmar still runs with its window up
// only when the quit was turned back (a window that would not close): it
// then takes requests again.
constexpr int kQuitTurnedBackMs = 2000;

void wireRunningInstance(RunningInstance& instance, MainScene& scene, Intents& intents, QuitAfterSaves* quit)
{
    // A request that comes once the quit goes on is not taken: the launch
    // waits for this process to end and starts in its place.
    if (quit)
        QObject::connect(quit, &QuitAfterSaves::goesOn, &instance, [&instance, shown = QPointer<MainScene>(&scene)] {
            if (!instance.quitting())
                logLine(QStringLiteral("instance"),
                        QStringLiteral("Quitting: a later launch waits for this Quillmar to end, then starts"));
            instance.setQuitting(true);
            QTimer::singleShot(kQuitTurnedBackMs, &instance, [&instance, shown] {
                if (shown && shown->window() && shown->window()->isVisible())
                    instance.setQuitting(false);
            });
        });

    // A launch while the quit waits for the pages being saved (a click on
    // the icon, a link to open, a desktop action) wants Quillmar: the quit
    // is turned back and the window comes up. Once the quit has gone on, a
    // launch is answered as above instead.
    const auto turnBack = [quit = QPointer<QuitAfterSaves>(quit)] {
        if (quit)
            quit->turnBack();
    };
    QObject::connect(&instance, &RunningInstance::activateRequested, &scene,
                     [&scene, turnBack](const QVariantMap& data) {
                         turnBack();
                         raiseMainWindow(scene.ensure(), data);
                     });
    // Written down as they are taken, before the launch that brought them
    // is answered.
    QObject::connect(&instance, &RunningInstance::linksTaken, &scene, [](const QStringList& links) {
        QStringList addresses;
        for (const QString& link : links)
            if (const std::optional<QString> address = linkJournal::addressOfQuillmarLink(link))
                addresses << *address;
        linkJournal::keep(addresses);
    });
    QObject::connect(&instance, &RunningInstance::openRequested, &scene,
                     [&scene, turnBack, quit = QPointer<QuitAfterSaves>(quit)](const QStringList& links,
                                                                               const QVariantMap& data) {
                         turnBack();
                         MainWindow& window = scene.ensure();
                         raiseMainWindow(window, data);
                         for (const QString& link : links) {
                             if (const std::optional<QString> address = linkJournal::addressOfQuillmarLink(link))
                                 saveHandedLink(window, *address, quit);
                             else
                                 window.events().openURL(link);
                         }
                     });
    QObject::connect(&instance, &RunningInstance::actionRequested, &scene,
                     [&scene, &intents, turnBack](const QString& name, const QVariantMap& data) {
                         turnBack();
                         raiseMainWindow(scene.ensure(), data);
                         runDesktopAction(name, intents);
                     });
    instance.setIntentHandler([scene = QPointer<MainScene>(&scene), &intents, turnBack,
                               quit = QPointer<QuitAfterSaves>(quit)](const QString& method,
                                                                      const QVariantList& arguments,
                                                                      std::function<void(QVariantList)> reply) {
        // Reading the latest opens the application; the other two do not
        // (a page saved meanwhile is waited for by the quit like the others).
        if (method == QLatin1String("ReadLatest") && scene) {
            turnBack();
            raiseMainWindow(scene->ensure(), {});
        }
        answerIntent(&intents, method, arguments, std::move(reply), quit);
    });
}

} // namespace quillmar
