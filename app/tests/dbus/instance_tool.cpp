// A small launcher for the one-instance tests: the same claim-or-hand-over a
// real launch does, without a window.
//   instance_tool [--socket] serve [MS|hold] [slow-save MS]
//                                     serve; print each request; quit after one
//                                     (or on a signal, which a request taken after
//                                     it comes second to; the launch is answered
//                                     that it quits);
//                                     answers SaveLink "not saved" and UnreadCount 2;
//                                     with MS, its main thread is busy that long
//                                     first, as with a large library loading; with
//                                     hold, until a line comes on standard input;
//                                     with slow-save, SaveLink is taken at once and
//                                     answered MS later
//   instance_tool [--socket] LINK...  hand the links over, or print "first"
//   instance_tool pending FOLDER [MS] with a setting and the reading progress of
//                                     the article "a" in FOLDER not yet written,
//                                     print "pending" and run until quit; with MS,
//                                     the shutdown prints "shutting down" and is
//                                     busy that long before it writes them
#include "app/intents.h"
#include "app/quit_signals.h"
#include "app/running_instance.h"
#include "platform/defaults.h"
#include "store/library.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A quit goes on at once, as the program's does with nothing being saved:
// from then on a launch is answered that it quits.
class QuitGoesOn final : public QObject {
public:
    explicit QuitGoesOn(quillmar::RunningInstance& instance) : m_instance(instance) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            m_instance.setQuitting(true);
        return QObject::eventFilter(watched, event);
    }

private:
    quillmar::RunningInstance& m_instance;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quillmar::quitOnTerminationSignals(app);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    auto transport = quillmar::RunningInstance::Transport::Bus;
    if (arguments.value(0) == QLatin1String("--socket")) {
        transport = quillmar::RunningInstance::Transport::Socket;
        arguments.removeFirst();
    }
    auto say = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    if (arguments.value(0) == QLatin1String("pending")) {
        if (const int busy = arguments.value(2).toInt(); busy > 0) {
            // Connected first, so it runs before the writes that wait for the quit.
            QObject::connect(&app, &QCoreApplication::aboutToQuit, [&say, busy] {
                say(QStringLiteral("shutting down"));
                QThread::msleep(busy);
            });
        }
        quillmar::Library library(arguments.value(1));
        QCoro::waitFor(library.start());
        library.setProgress(QStringLiteral("a"), QStringLiteral("3:0"), 0.6);
        quillmar::Defaults::shared().setValue(QStringLiteral("groupByPublication"), true);
        say(QStringLiteral("pending"));
        return app.exec();
    }
    quillmar::RunningInstance instance(transport);
    if (arguments.value(0) == QLatin1String("serve")) {
        if (!instance.claim()) {
            say(QStringLiteral("taken"));
            return 1;
        }
        QuitGoesOn goesOn(instance);
        app.installEventFilter(&goesOn);
        instance.setBeforeRequest(quillmar::actOnUnreadQuitSignals);
        QObject::connect(&instance, &quillmar::RunningInstance::openRequested, &app,
                         [&](const QStringList& links, const QVariantMap& data) {
                             say(QStringLiteral("open ") + links.join(QLatin1Char(' ')) + QLatin1Char(' ') +
                                 data.value(QStringLiteral("desktop-startup-id")).toString());
                             QTimer::singleShot(0, &app, &QCoreApplication::quit);
                         });
        QObject::connect(&instance, &quillmar::RunningInstance::activateRequested, &app, [&](const QVariantMap&) {
            say(QStringLiteral("activate"));
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        });
        const int slowSave = arguments.value(2) == QLatin1String("slow-save") ? arguments.value(3).toInt() : 0;
        instance.setIntentHandler([&, slowSave](const QString& method, const QVariantList&, auto reply) {
            say(method);
            if (method == QLatin1String("SaveLink") && slowSave > 0) {
                QTimer::singleShot(slowSave, &app, [&app, reply] {
                    reply({false, quillmar::kNotSavedDialog});
                    QTimer::singleShot(0, &app, &QCoreApplication::quit);
                });
                return;
            }
            if (method == QLatin1String("SaveLink"))
                reply({false, quillmar::kNotSavedDialog});
            else if (method == QLatin1String("UnreadCount"))
                reply({2, QStringLiteral("2 articles to read, about 9 minutes.")});
            else
                reply({QStringLiteral("You have nothing unread.")});
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        });
        say(QStringLiteral("serving"));
        if (arguments.value(1) == QLatin1String("hold")) {
            std::string line;
            std::getline(std::cin, line);
            say(QStringLiteral("started"));
        } else if (const int busy = arguments.value(1).toInt(); busy > 0) {
            QThread::msleep(unsigned(busy));
            say(QStringLiteral("started"));
        }
        return app.exec();
    }
    if (instance.claim()) {
        say(QStringLiteral("first"));
        return 3;
    }
    return instance.call(quillmar::openCall(arguments)) ? 0 : 1;
}
