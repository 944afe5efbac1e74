// quillmar-probe: checks the program's behaviour from outside, one subcommand
// at a time. Usage: quillmar-probe <command> [arguments]
#include "tools/probe/probe.h"

#include "platform/web_engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <map>
#include <memory>

namespace quillmar::probe {
namespace {

// The table lives inside the function because registrations in other files run before main in no
// fixed order, and the first caller builds it. The map sorts by name, so the usage list does too.
std::map<QString, Command>& commands()
{
    static std::map<QString, Command> table;
    return table;
}

} // namespace

Registration::Registration(Command command)
{
    // emplace keeps the first entry when a name is registered twice; the later one is dropped.
    commands().emplace(QString::fromUtf8(command.name), std::move(command));
}

void out(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

} // namespace quillmar::probe

int main(int argc, char** argv)
{
    using namespace quillmar::probe;
    if (argc < 2 || !commands().count(QString::fromUtf8(argv[1]))) {
        err(QStringLiteral("usage: quillmar-probe <command> [arguments]\n"));
        for (const auto& [name, command] : commands())
            err(QStringLiteral("  %1 %2\n").arg(name, QString::fromUtf8(command.usage)));
        return 2;
    }
    const Command& command = commands().at(QString::fromUtf8(argv[1]));

    // Declared before app so that it is destroyed after it: QApplication holds on to the argument
    // count it is given by reference.
    std::unique_ptr<quillmar::WebEngineArguments> engine;
    std::unique_ptr<QCoreApplication> app;
    QStringList args;
    for (int i = 2; i < argc; ++i) {
        // Words from --webEngineArgs on are for the engine: `reader-boxes a.md --webEngineArgs
        // --x` hands the command only a.md.
        if (QByteArray(argv[i]) == "--webEngineArgs")
            break;
        args << QString::fromLocal8Bit(argv[i]);
    }
    if (command.needsWebEngine) {
        // The platform plugin is chosen while QApplication is constructed, so this has to come
        // first. A value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        engine = std::make_unique<quillmar::WebEngineArguments>(argc, argv);
        // Qt wants this attribute set before the application object exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(engine->argc(), engine->argv());
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
    return command.run(args);
}
