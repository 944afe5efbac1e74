/*
 * Tells browsers where the native messaging host is by writing JSON manifests into their folders,
 * and words the result for the user. The host path is checked first: if the program cannot be run
 * or another user could change it, nothing is written, and the report carries the reason and,
 * where one would help, a chmod command. Otherwise each manifest written or missed adds its
 * browsers to the told or failed list. extensionFoldersText then turns the report into text.
 */
#include "app/native_manifests.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#ifndef QUILLMAR_FIREFOX_EXTENSION_ID
// A build that defines this must give a string literal, since builtFirefoxExtension pastes it into
// QStringLiteral.
#define QUILLMAR_FIREFOX_EXTENSION_ID ""
#endif

namespace quillmar {

namespace {

const QString kDescription = QStringLiteral("Saves the page to Quillmar");
// hostPathProblem ends its message with this text and extensionFoldersText looks for it with
// endsWith to choose its advice, so it must stay the last part of the message.
const QString AnotherUserCouldChange = QStringLiteral(" could be changed by another user");

struct ChromiumBrowser {
    QString folder; // under the configuration folder
    QString name;   // as the alert names it
};

// Chrome's Dev channel is the one Linux calls "unstable"; Arc has no Linux build.
const QList<ChromiumBrowser> kChromiumBrowsers = {
    {QStringLiteral("google-chrome"), QStringLiteral("Chrome")},
    {QStringLiteral("google-chrome-beta"), QStringLiteral("Chrome Beta")},
    {QStringLiteral("google-chrome-canary"), QStringLiteral("Chrome Canary")},
    {QStringLiteral("chromium"), QStringLiteral("Chromium")},
    {QStringLiteral("BraveSoftware/Brave-Browser"), QStringLiteral("Brave")},
    {QStringLiteral("microsoft-edge"), QStringLiteral("Edge")},
    {QStringLiteral("vivaldi"), QStringLiteral("Vivaldi")},
    {QStringLiteral("google-chrome-unstable"), QStringLiteral("Chrome Dev")},
};

// Firefox and Zen both read Mozilla's folder on Linux.
const QString kMozillaHosts = QStringLiteral("/.mozilla/native-messaging-hosts");

// Accepts the user running Quillmar and root. hostPathProblem and hostPathMending both use this
// test, so that they agree on which owners count.
bool trustedOwner(uid_t owner) { return owner == ::getuid() || owner == 0; }

// Writes through QSaveFile, which puts the new file in place only at commit, so a browser does not
// read half a manifest and a failed write leaves the old one. The path joins written only after
// that succeeds.
bool writeManifest(const QString& folder, const QJsonObject& manifest, QStringList& written)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + kHostName + QStringLiteral(".json");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // Both values go into one arg call; with chained calls, a "%2" inside the path would be
        // taken for the second placeholder.
        logLine(QStringLiteral("manifests"), QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        return false;
    }
    // QJsonObject keeps its keys sorted.
    file.write(QJsonDocument(manifest).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        logLine(QStringLiteral("manifests"), QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        return false;
    }
    // Sets mode 0644 whatever the umask was.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    written << path;
    return true;
}

// True at the first executable file found under any of the names. QFileInfo follows links, so a
// link to a browser counts too.
bool onSearchPath(const QString& searchPath, const QStringList& programs)
{
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const QString& program : programs) {
            const QFileInfo file(folder + QLatin1Char('/') + program);
            if (file.isFile() && file.isExecutable())
                return true;
        }
    }
    return false;
}

// ~/.mozilla is Firefox's own unless all it holds is the hosts folder, which
// is made here for Zen as well.
bool firefoxProfileIn(const QString& mozilla)
{
    if (!QFileInfo(mozilla).isDir())
        return false;
    const QStringList entries = QDir(mozilla).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The whole listing is compared: a folder with "firefox" beside the hosts folder counts as a
    // profile, the hosts folder alone does not. Without this, the manifest written for a user of
    // Zen would make Firefox appear on the next run.
    return entries != QStringList{QStringLiteral("native-messaging-hosts")};
}

// The Firefox-family browsers this user has, by name.
QStringList firefoxFamily(const ManifestPlaces& places)
{
    // One sign is enough for each browser: a profile folder, or a program on the search path for
    // one that has not been started yet.
    QStringList found;
    if (firefoxProfileIn(places.home + QStringLiteral("/.mozilla")) ||
        QFileInfo(places.configHome + QStringLiteral("/mozilla")).isDir() ||
        onSearchPath(places.searchPath, {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}))
        found << QStringLiteral("Firefox");
    if (QFileInfo(places.home + QStringLiteral("/.zen")).isDir() ||
        onSearchPath(places.searchPath, {QStringLiteral("zen"), QStringLiteral("zen-browser")}))
        found << QStringLiteral("Zen");
    return found;
}

// A path as a shell reads it back: plain when it holds only characters a
// shell leaves alone, else in single quotes.
QString shellWord(const QString& path)
{
    // The limit of 128 keeps this to ASCII letters and digits, so a path with an accented letter
    // is quoted. An empty path is quoted too, or it would vanish from the command.
    static const QString plain = QStringLiteral("+,-./:=@_%~");
    const bool safe = !path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || plain.contains(c);
    });
    if (safe)
        return path;
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: /a/b'c becomes '/a/b'\''c'. The copy is there because
    // replace changes its string in place.
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// "A", "A and B", "A, B and C".
QString spokenList(const QStringList& names)
{
    // No names give an empty string, and one name is returned as it is.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

// An installed /usr/bin/quillmar gives /usr/libexec/quillmar/quillmar-host. From a folder not
// called bin, as in /work/build/quillmar, the host is expected beside the program:
// /work/build/quillmar-host.
QString hostProgramPath(const QString& applicationFile)
{
    const QFileInfo program(applicationFile);
    const QDir folder = program.absoluteDir();
    if (folder.dirName() == QLatin1String("bin"))
        return QDir::cleanPath(folder.absolutePath() + QStringLiteral("/../libexec/quillmar/quillmar-host"));
    return folder.absoluteFilePath(QStringLiteral("quillmar-host"));
}

// Returns the first reason not to name this host in a manifest, or nullopt when there is none. The
// file is tested first, then each folder above it up to the root.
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
    // Mode 0775 is refused, since 0775 & 0022 leaves the group's write bit; 0755 leaves nothing.
    if (!trustedOwner(info.st_uid) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return path + AnotherUserCouldChange;
    // The folders matter as much as the file: whoever can write to one of them could rename what
    // it holds and put something else there.
    QString folder = QFileInfo(path).absolutePath();
    for (;;) {
        struct stat above {};
        if (::stat(QFile::encodeName(folder).constData(), &above) != 0)
            return QStringLiteral("%1 cannot be read").arg(folder);
        // A folder of root's that anyone may write to but that keeps each
        // entry to its owner (the sticky bit, as the temporary folder has)
        // lets no one else replace what we own inside it.
        const bool rootsSticky = above.st_uid == 0 && (above.st_mode & S_ISVTX);
        if (!trustedOwner(above.st_uid) || ((above.st_mode & (S_IWGRP | S_IWOTH)) && !rootsSticky))
            return folder + AnotherUserCouldChange;
        // The test comes after the checks, so that the root folder is checked as well. The root is
        // its own parent, so without this break the loop would not end.
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).absolutePath();
    }
    return std::nullopt;
}

// Builds one chmod command for all entries on the path that others can write to, where
// hostPathProblem stops at the first. Gives nullopt if an entry is missing or has another owner,
// because a change of mode would not mend that.
std::optional<QString> hostPathMending(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    QStringList open; // outermost first
    bool rootsOwn = false;
    QString entry = QDir::cleanPath(path);
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(entry).constData(), &info) != 0)
            return std::nullopt;
        if (!trustedOwner(info.st_uid))
            return std::nullopt;
        // This walk starts at the host file itself, so S_ISDIR keeps the sticky exception to
        // folders.
        const bool rootsSticky = info.st_uid == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !rootsSticky) {
            open.prepend(entry);
            // Owners other than the user and root have already returned, so an entry that is not
            // the user's is root's here. One such entry puts sudo before the whole command.
            rootsOwn = rootsOwn || info.st_uid != ::getuid();
        }
        if (entry == QLatin1String("/"))
            break;
        entry = QFileInfo(entry).absolutePath();
    }
    // Nothing is open to others, so the refusal has a cause that chmod g-w,o-w does not touch,
    // such as a host that is not executable.
    if (open.isEmpty())
        return std::nullopt;
    QStringList words;
    for (const QString& one : open)
        words << shellWord(one);
    // If root owns /opt/q and /opt/q/host and both have mode 0775, this gives "sudo chmod g-w,o-w
    // /opt/q /opt/q/host".
    return QStringLiteral("%1chmod g-w,o-w %2").arg(rootsOwn ? QStringLiteral("sudo ") : QString(), words.join(u' '));
}

ManifestPlaces ManifestPlaces::current()
{
    ManifestPlaces places;
    places.home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (places.home.isEmpty())
        places.home = QDir::homePath();
    places.configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the
    // current folder.
    if (places.configHome.isEmpty() || !QDir::isAbsolutePath(places.configHome))
        places.configHome = places.home + QStringLiteral("/.config");
    places.searchPath = QString::fromLocal8Bit(qgetenv("PATH"));
    return places;
}

ManifestReport writeNativeMessagingManifests(const QString& host, const ManifestPlaces& places,
                                             const QString& firefoxExtension)
{
    ManifestReport report;
    // Checked before anything is written, so a refused host leaves told, failed and files empty
    // and earlier manifests untouched.
    if (const std::optional<QString> problem = hostPathProblem(host)) {
        logLine(QStringLiteral("manifests"), QStringLiteral("No browser manifests written: %1").arg(*problem));
        report.refused = problem;
        report.mending = hostPathMending(host);
        return report;
    }
    QJsonObject manifest{{QStringLiteral("name"), kHostName},
                         {QStringLiteral("description"), kDescription},
                         {QStringLiteral("path"), host},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    // The two families share the first four keys and differ in how they name the extensions that
    // may connect: allowed_origins here, allowed_extensions for Firefox.
    QJsonObject chromium = manifest;
    chromium.insert(QStringLiteral("allowed_origins"), QJsonArray{kPublishedChromeOrigin, kOwnChromeOrigin});
    for (const ChromiumBrowser& browser : kChromiumBrowsers) {
        const QString folder = places.configHome + QLatin1Char('/') + browser.folder;
        // A browser without a configuration folder is skipped and is in neither list.
        // writeManifest would otherwise create the folder for a browser that is not there.
        if (!QFileInfo(folder).isDir())
            continue;
        const bool written = writeManifest(folder + QStringLiteral("/NativeMessagingHosts"), chromium, report.files);
        (written ? report.told : report.failed) << browser.name;
    }
    // Firefox and Zen share one file, so both names go to told or to failed together. With an
    // empty extension id no file is written and neither name is reported.
    const QStringList firefoxes = firefoxFamily(places);
    if (!firefoxes.isEmpty() && !firefoxExtension.isEmpty()) {
        QJsonObject firefox = manifest;
        firefox.insert(QStringLiteral("allowed_extensions"), QJsonArray{firefoxExtension});
        const bool written = writeManifest(places.home + kMozillaHosts, firefox, report.files);
        (written ? report.told : report.failed) << firefoxes;
    }
    return report;
}

QString builtFirefoxExtension() { return QStringLiteral(QUILLMAR_FIREFOX_EXTENSION_ID); }

ManifestReport writeNativeMessagingManifests()
{
    return writeNativeMessagingManifests(hostProgramPath(QCoreApplication::applicationFilePath()),
                                         ManifestPlaces::current(), builtFirefoxExtension());
}

QString extensionFoldersText(const ManifestReport& report)
{
    // The refusal is tested first, because its lists are empty too and would otherwise read as no
    // browser found. After that the text depends on which of told and failed hold names.
    QString outcome;
    if (report.refused) {
        outcome = QStringLiteral("Quillmar could not tell the browsers how to reach it, and wrote nothing: %1.")
                      .arg(*report.refused);
        // Installing again over the same folders keeps their modes, so only
        // a change of mode mends an install made under umask 002.
        if (report.refused->endsWith(AnotherUserCouldChange) && report.mending)
            outcome += QStringLiteral(" Browsers only start a program that no one else can change: run %1 in a "
                                      "terminal, then open this window again.")
                           .arg(*report.mending);
        else if (report.refused->endsWith(AnotherUserCouldChange))
            outcome += QStringLiteral(" Browsers only start a program that no one else can change: install Quillmar "
                                      "with umask 022 into a folder of your own, such as ~/.local, then start it "
                                      "again.");
    } else if (report.told.isEmpty() && report.failed.isEmpty()) {
        outcome = QStringLiteral("Quillmar found none of these browsers, so it has told none of them how to reach it. "
                                 "Start your browser once, then open this window again.");
    } else if (report.failed.isEmpty()) {
        outcome = QStringLiteral("Quillmar has told %1 how to reach it.").arg(spokenList(report.told));
    } else if (report.told.isEmpty()) {
        outcome = QStringLiteral("Quillmar could not write the file that tells %1 how to reach it.")
                      .arg(spokenList(report.failed));
    } else {
        outcome = QStringLiteral("Quillmar has told %1 how to reach it, but could not write the file that tells %2.")
                      .arg(spokenList(report.told), spokenList(report.failed));
    }
    // The instructions are the same in each case; only the outcome at the end changes.
    return QStringLiteral(
               "Chrome, Chromium, Brave, Vivaldi: open chrome://extensions (Edge: edge://extensions), turn on "
               "Developer mode, choose Load unpacked, and pick the chrome folder. Then pin the button: open the "
               "Extensions menu (the puzzle piece) and choose the pin beside Quillmar, so that its \u2713 and ! "
               "show.\n\n"
               "Firefox ESR keeps the button: open about:config and set xpinstall.signatures.required to false, "
               "then open about:addons, choose Install Add-on From File in its gear menu, and pick "
               "quillmar-firefox.xpi beside the folders. Other Firefox builds and Zen refuse it: open "
               "about:debugging, choose This Firefox (or This Zen), then Load Temporary Add-on, and pick "
               "manifest.json in the firefox folder; they forget it when they quit.\n\n"
               "The folders are among Quillmar's own files. ") +
           outcome;
}

} // namespace quillmar
