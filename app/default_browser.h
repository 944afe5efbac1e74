#pragma once

// Which browser opens web addresses, for the nudge that suggests adding the
// Quillmar button to it. Blocking (it reads files and may run xdg-settings):
// call it off the main thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

// Where the desktop keeps its default applications, in the order they count.
struct MimeAppsPlaces {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList desktops; // XDG_CURRENT_DESKTOP, lower case
    static MimeAppsPlaces current();
    QStringList files() const;
};

// The desktop-file id that opens https addresses by the mimeapps.list files,
// or none.
std::optional<QString> defaultHttpsHandler(const MimeAppsPlaces& places);
// The browser's name for a desktop-file id ("google-chrome.desktop" is
// "Chrome"); "your browser" for any other.
QString browserNameForDesktopId(const QString& desktopId);
// The lists, else `xdg-settings get default-web-browser`.
QString defaultBrowserKind(const MimeAppsPlaces& places = MimeAppsPlaces::current());

// What `program` (looked up on PATH) prints on its standard output when it
// ends well within `timeoutMs`; none when it cannot start, fails, or is
// still running then (it is killed).
std::optional<QByteArray> programOutput(const QString& program, const QStringList& arguments, int timeoutMs);

// The nudge shows until a page came from a browser or the user closed it.
bool nudgeVisible(bool browserSaveSeen, bool nudgeClosed);
QString nudgeMessage(const QString& browserName);

} // namespace quillmar
