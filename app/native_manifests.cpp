#include "app/native_manifests.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#ifndef QUILLMAR_FIREFOX_EXTENSION_ID
#define QUILLMAR_FIREFOX_EXTENSION_ID ""
#endif

namespace quillmar {

namespace {

const QString kChromeOrigin = QStringLiteral("chrome-extension://mfhbcoapleogdnkjibhpafcmgdkeolni/");
const QString kDescription = QStringLiteral("Saves the page to Quillmar");

// Chrome's Dev channel is the one Linux calls "unstable"; Arc has no Linux build.
const QStringList kChromiumFolders = {
    QStringLiteral("google-chrome"),   QStringLiteral("google-chrome-beta"),
    QStringLiteral("google-chrome-canary"), QStringLiteral("chromium"),
    QStringLiteral("BraveSoftware/Brave-Browser"), QStringLiteral("microsoft-edge"),
    QStringLiteral("vivaldi"),          QStringLiteral("google-chrome-unstable"),
};

bool trustedOwner(uid_t owner) { return owner == ::getuid() || owner == 0; }

bool writeManifest(const QString& folder, const QJsonObject& manifest, QStringList& written)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + kHostName + QStringLiteral(".json");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QJsonObject keeps its keys sorted.
    file.write(QJsonDocument(manifest).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    written << path;
    return true;
}

} // namespace

QString hostProgramPath(const QString& applicationFile)
{
    const QFileInfo program(applicationFile);
    const QDir folder = program.absoluteDir();
    if (folder.dirName() == QLatin1String("bin"))
        return QDir::cleanPath(folder.absolutePath() + QStringLiteral("/../libexec/quillmar/quillmar-host"));
    return folder.absoluteFilePath(QStringLiteral("quillmar-host"));
}

std::optional<QString> hostPathProblem(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("the host path is not absolute");
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    if (::stat(file.constData(), &info) != 0)
        return QStringLiteral("there is no host program at %1").arg(path);
    if (!S_ISREG(info.st_mode) || ::access(file.constData(), X_OK) != 0)
        return QStringLiteral("%1 is not an executable file").arg(path);
    if (!trustedOwner(info.st_uid) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return QStringLiteral("%1 could be changed by another user").arg(path);
    QString folder = QFileInfo(path).absolutePath();
    for (;;) {
        struct stat above {};
        if (::stat(QFile::encodeName(folder).constData(), &above) != 0)
            return QStringLiteral("%1 cannot be read").arg(folder);
        if (!trustedOwner(above.st_uid) || (above.st_mode & (S_IWGRP | S_IWOTH)))
            return QStringLiteral("%1 could be changed by another user").arg(folder);
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).absolutePath();
    }
    return std::nullopt;
}

ManifestPlaces ManifestPlaces::current()
{
    ManifestPlaces places;
    places.home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (places.home.isEmpty())
        places.home = QDir::homePath();
    places.configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (places.configHome.isEmpty() || !QDir::isAbsolutePath(places.configHome))
        places.configHome = places.home + QStringLiteral("/.config");
    return places;
}

QStringList writeNativeMessagingManifests(const QString& host, const ManifestPlaces& places,
                                          const QString& firefoxExtension)
{
    QStringList written;
    if (const std::optional<QString> problem = hostPathProblem(host)) {
        logLine(QStringLiteral("manifests"), QStringLiteral("No browser manifests written: %1").arg(*problem));
        return written;
    }
    QJsonObject manifest{{QStringLiteral("name"), kHostName},
                         {QStringLiteral("description"), kDescription},
                         {QStringLiteral("path"), host},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    QJsonObject chromium = manifest;
    chromium.insert(QStringLiteral("allowed_origins"), QJsonArray{kChromeOrigin});
    for (const QString& browser : kChromiumFolders) {
        const QString folder = places.configHome + QLatin1Char('/') + browser;
        if (QFileInfo(folder).isDir())
            writeManifest(folder + QStringLiteral("/NativeMessagingHosts"), chromium, written);
    }
    // Firefox and Zen both read Mozilla's folder on Linux.
    const bool firefoxFamily = QFileInfo(places.home + QStringLiteral("/.mozilla")).isDir() ||
                               QFileInfo(places.home + QStringLiteral("/.zen")).isDir();
    if (firefoxFamily && !firefoxExtension.isEmpty()) {
        QJsonObject firefox = manifest;
        firefox.insert(QStringLiteral("allowed_extensions"), QJsonArray{firefoxExtension});
        writeManifest(places.home + QStringLiteral("/.mozilla/native-messaging-hosts"), firefox, written);
    }
    return written;
}

QString builtFirefoxExtension() { return QStringLiteral(QUILLMAR_FIREFOX_EXTENSION_ID); }

QStringList writeNativeMessagingManifests()
{
    return writeNativeMessagingManifests(hostProgramPath(QCoreApplication::applicationFilePath()),
                                         ManifestPlaces::current(), builtFirefoxExtension());
}

} // namespace quillmar
