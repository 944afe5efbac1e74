#pragma once

// Tells the Chrome-family and Firefox-family browsers of this user where the
// native-messaging host is: one small JSON file in each browser's own folder.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

inline const QString kHostName = QStringLiteral("com.brackenshore.quillmar");

// The Chrome extensions a Chromium-family manifest admits: the product's
// published one, and the one in this program's resources (dist/chrome),
// whose identifier follows from the public key in its manifest.
inline const QString kPublishedChromeOrigin = QStringLiteral("chrome-extension://mfhbcoapleogdnkjibhpafcmgdkeolni/");
inline const QString kOwnChromeOrigin = QStringLiteral("chrome-extension://djefadkheklfleaglnfpkbkkmmjkjbcc/");

// Where the host program sits for the program at `applicationFile`:
// installed, <prefix>/libexec/quillmar/quillmar-host for <prefix>/bin/quillmar;
// in the build tree, beside it.
QString hostProgramPath(const QString& applicationFile);

// Why a browser must not be pointed at `path`, or none when it may be: it
// must be absolute and name an existing, regular, executable file owned by
// this user or root, and neither it nor any folder above it may be writable
// by group or others (any other user could swap the program a browser runs),
// but for a folder of root's with the sticky bit, such as the temporary
// folder, in which no one else can replace an entry.
std::optional<QString> hostPathProblem(const QString& path);

// The command that takes group and others' write access from `path` and
// from every folder above it that has it, so that hostPathProblem no longer
// refuses it; none when nothing there is writable by others, or when an
// entry belongs to another user, which a change of mode cannot mend.
// Installing again does not mend it: an install leaves the modes of folders
// that are already there as they are.
std::optional<QString> hostPathMending(const QString& path);

struct ManifestPlaces {
    QString home;       // as the browsers read it: $HOME
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString searchPath; // $PATH, where a browser's program is looked for; empty looks nowhere
    static ManifestPlaces current();
};

// What writing the manifests did.
struct ManifestReport {
    std::optional<QString> refused; // why the host may not be named: then nothing was written
    QStringList told;               // the browsers whose manifest is in place, by name, in order
    QStringList failed;             // the browsers found whose manifest could not be written
    QStringList files;              // the files written
    std::optional<QString> mending; // with `refused`, the command that lifts it, when one can
};

// Writes the manifests naming `host` into the folders of the browsers that
// exist; a Chromium-family browser's folder is never made. Firefox-family
// browsers all read ~/.mozilla/native-messaging-hosts, which is made
// whenever one of them has a profile or its program is on the search path.
// With no Firefox extension identifier, no Firefox-family manifest.
ManifestReport writeNativeMessagingManifests(const QString& host, const ManifestPlaces& places,
                                             const QString& firefoxExtension);
// The Firefox extension's identifier this build was made with; empty for none.
QString builtFirefoxExtension();
// The same for this program, its host and this user.
ManifestReport writeNativeMessagingManifests();

// The extension-folders alert's text: how to load the extensions, then what
// writing the manifests did, in the person's words.
QString extensionFoldersText(const ManifestReport& report);

} // namespace quillmar
