// The application entry: prepares the web engine, reads the launch options
// and shows the main window. Closing the last window quits. With
// `--screenshot FILE` it paints the window into a picture and quits.
#include "app/launch_flags.h"
#include "app/views/screenshot.h"
#include "app/views/services.h"
#include "app/views/app_wiring.h"

#include "listening/voice_speakers.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/web_engine.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>

#include <QCoroTask>

#include <cstdio>

int main(int argc, char** argv)
{
    quillmar::WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setDesktopFileName(QStringLiteral("quillmar"));

    const quillmar::LaunchFlags flags = quillmar::takeLaunchFlags(QCoreApplication::arguments());
    for (const QString& problem : flags.problems)
        std::fprintf(stderr, "quillmar: %s\n", qPrintable(problem));
    if (!flags.problems.isEmpty())
        return 2;
    quillmar::Defaults::shared().setArguments(flags.rest);
    quillmar::settleVoiceDefaults();
    quillmar::Defaults::shared().registerDefaults({{QStringLiteral("suggestTags"), true}});
    quillmar::applyAppearance(quillmar::Defaults::shared().string(QStringLiteral("appearance")));
    QObject::connect(&quillmar::Defaults::shared(), &quillmar::Defaults::changed, &app, [](const QString& key) {
        if (key == QLatin1String("appearance"))
            quillmar::applyAppearance(quillmar::Defaults::shared().string(key));
    });
    quillmar::loadBundledFonts();

    quillmar::Library* library = quillmar::Library::makeShared();
    quillmar::connectServices(*library);
    quillmar::MainWindow window(library);
    quillmar::wireMainWindow(window, *library);

    if (flags.screenshot) {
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

    window.show();
    window.startUp(quillmar::LaunchOptions::read(quillmar::Defaults::shared()));
    return app.exec();
}
