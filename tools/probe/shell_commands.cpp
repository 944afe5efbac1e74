// The browsers' side of the application shell from the command line:
//   manifests --home DIR --config DIR [--host PATH]
//                      writes the host manifests as the program does at
//                      launch, for that home and config folder; prints each
//                      file written, then its content.
//   default-browser    the name the browser nudge gives the default browser.
#include "tools/probe/probe.h"

#include "app/default_browser.h"
#include "app/native_manifests.h"

#include <QCoreApplication>
#include <QFile>

namespace quillmar::probe {
namespace {

int manifestsCommand(const QStringList& args)
{
    ManifestPlaces places;
    places.searchPath = qEnvironmentVariable("PATH");
    QString host = hostProgramPath(QCoreApplication::applicationFilePath());
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--home"))
            places.home = args[i + 1];
        else if (args[i] == QLatin1String("--config"))
            places.configHome = args[i + 1];
        else if (args[i] == QLatin1String("--host"))
            host = args[i + 1];
        else
            return 2;
    }
    if (args.size() % 2 != 0 || places.home.isEmpty() || places.configHome.isEmpty())
        return 2;
    for (const QString& file : writeNativeMessagingManifests(host, places, builtFirefoxExtension()).files) {
        QFile written(file);
        if (!written.open(QIODevice::ReadOnly))
            return 1;
        out(file + u'\n' + QString::fromUtf8(written.readAll()));
    }
    return 0;
}

int defaultBrowserCommand(const QStringList& args)
{
    if (!args.isEmpty())
        return 2;
    out(defaultBrowserKind() + u'\n');
    return 0;
}

Registration manifests{{"manifests", "manifests --home DIR --config DIR [--host PATH]", manifestsCommand}};
Registration defaultBrowser{{"default-browser", "default-browser", defaultBrowserCommand}};

} // namespace
} // namespace quillmar::probe
