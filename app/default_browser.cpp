#include "app/default_browser.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace quillmar {

namespace {

QStringList pathList(const QByteArray& value, const QStringList& fallback)
{
    QStringList out;
    for (const QString& part : QString::fromLocal8Bit(value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            out << part;
    return out.isEmpty() ? fallback : out;
}

QString homeFolder(const char* variable, const QString& underHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + underHome;
}

// The first entry of "x-scheme-handler/https" in a group of one file.
std::optional<QString> handlerIn(const QString& file, const QString& group)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inGroup = false;
    while (!input.atEnd()) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || !line.startsWith(QLatin1String("x-scheme-handler/https")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("x-scheme-handler/https"))
            continue;
        const QStringList ids = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.first().trimmed();
    }
    return std::nullopt;
}

} // namespace

MimeAppsPlaces MimeAppsPlaces::current()
{
    MimeAppsPlaces places;
    places.configHome = homeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    places.configDirs = pathList(qgetenv("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    places.dataHome = homeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    places.dataDirs =
        pathList(qgetenv("XDG_DATA_DIRS"), {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString& desktop : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        places.desktops << desktop.toLower();
    return places;
}

QStringList MimeAppsPlaces::files() const
{
    QStringList out;
    auto addIn = [&](const QString& folder) {
        for (const QString& desktop : desktops)
            out << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        out << folder + QStringLiteral("/mimeapps.list");
    };
    addIn(configHome);
    for (const QString& folder : configDirs)
        addIn(folder);
    addIn(dataHome + QStringLiteral("/applications"));
    for (const QString& folder : dataDirs)
        addIn(folder + QStringLiteral("/applications"));
    return out;
}

std::optional<QString> defaultHttpsHandler(const MimeAppsPlaces& places)
{
    for (const QString& file : places.files())
        if (std::optional<QString> id = handlerIn(file, QStringLiteral("Default Applications")))
            return id;
    return std::nullopt;
}

QString browserNameForDesktopId(const QString& desktopId)
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("zen"), QStringLiteral("Zen")},
        {QStringLiteral("brave-browser"), QStringLiteral("Brave")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge")},
        {QStringLiteral("vivaldi"), QStringLiteral("Vivaldi")},
        {QStringLiteral("chromium"), QStringLiteral("Chromium")},
    };
    const QString id = desktopId.trimmed().toLower();
    for (const auto& [prefix, name] : table)
        if (id.startsWith(prefix))
            return name;
    return QStringLiteral("your browser");
}

QString defaultBrowserKind(const MimeAppsPlaces& places)
{
    if (std::optional<QString> id = defaultHttpsHandler(places))
        return browserNameForDesktopId(*id);
    QProcess settings;
    settings.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    if (!settings.waitForFinished(5000) || settings.exitStatus() != QProcess::NormalExit || settings.exitCode() != 0)
        return browserNameForDesktopId(QString());
    return browserNameForDesktopId(QString::fromUtf8(settings.readAllStandardOutput()));
}

bool nudgeVisible(bool browserSaveSeen, bool nudgeClosed) { return !browserSaveSeen && !nudgeClosed; }

QString nudgeMessage(const QString& browserName)
{
    return QStringLiteral("To save from ") + browserName + QStringLiteral(", add the Quillmar button.");
}

} // namespace quillmar
