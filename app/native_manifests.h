#pragma once

// Tells the Chrome-family and Firefox-family browsers of this user where the
// native-messaging host is: one small JSON file in each browser's own folder.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

inline const QString kHostName = QStringLiteral("com.brackenshore.quillmar");

// Where the host program sits for the program at `applicationFile`:
// installed, <prefix>/libexec/quillmar/quillmar-host for <prefix>/bin/quillmar;
// in the build tree, beside it.
QString hostProgramPath(const QString& applicationFile);

// Why a browser must not be pointed at `path`, or none when it may be: it
// must be absolute and name an existing, regular, executable file owned by
// this user or root, and neither it nor any folder above it may be writable
// by group or others (any other user could swap the program a browser runs).
std::optional<QString> hostPathProblem(const QString& path);

struct ManifestPlaces {
    QString home;       // as the browsers read it: $HOME
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    static ManifestPlaces current();
};

// Writes the manifests naming `host` into the folders of the browsers that
// exist; a browser's folder is never made. With no Firefox extension
// identifier, no Firefox-family manifest. Answers the files written.
QStringList writeNativeMessagingManifests(const QString& host, const ManifestPlaces& places,
                                          const QString& firefoxExtension);
// The Firefox extension's identifier this build was made with; empty for none.
QString builtFirefoxExtension();
// The same for this program, its host and this user.
QStringList writeNativeMessagingManifests();

} // namespace quillmar
