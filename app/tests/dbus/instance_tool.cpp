// A small launcher for the one-instance tests: the same claim-or-hand-over a
// real launch does, without a window or a library.
//   instance_tool [--socket] serve    serve; print each request; quit after one
//   instance_tool [--socket] LINK...  hand the links over, or print "first"
#include "app/running_instance.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    auto transport = quillmar::RunningInstance::Transport::Bus;
    if (arguments.value(0) == QLatin1String("--socket")) {
        transport = quillmar::RunningInstance::Transport::Socket;
        arguments.removeFirst();
    }
    quillmar::RunningInstance instance(transport);
    auto say = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    if (arguments.value(0) == QLatin1String("serve")) {
        if (!instance.claim()) {
            say(QStringLiteral("taken"));
            return 1;
        }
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
        say(QStringLiteral("serving"));
        return app.exec();
    }
    if (instance.claim()) {
        say(QStringLiteral("first"));
        return 3;
    }
    return instance.call(quillmar::openCall(arguments)) ? 0 : 1;
}
