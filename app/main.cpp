// The application entry: prepares the web engine, reads the launch options
// and shows the main window. Closing the last window quits.
#include "app/main_window.h"

#include "platform/defaults.h"
#include "platform/web_engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    quillmar::WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setDesktopFileName(QStringLiteral("quillmar"));
    quillmar::Defaults::shared().setArguments(QCoreApplication::arguments());
    quillmar::Defaults::shared().registerDefaults({{QStringLiteral("suggestTags"), true},
                                                   {QStringLiteral("voiceSpeaker"), 6}});

    quillmar::MainWindow window;
    window.show();
    return app.exec();
}
