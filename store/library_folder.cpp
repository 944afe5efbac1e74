/*
 * Settles which folder holds the library and carries a library's contents from one folder to
 * another. Choosing a folder reads the settings and touches the disk, while the cloud and Inbox
 * lookups ask the folders module and store nothing here. The move goes entry by entry through one
 * helper that skips taken names, so running it again after a partial move picks up what is left.
 * File operations that fail are not reported to the caller.
 */
#include "store/library_folder.h"

#include "platform/defaults.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmar {

QString expandTilde(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    // Dropping only the tilde keeps the slash: "~/Books" becomes the home path plus "/Books".
    // "~anna/Books" matches neither test and comes back unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

LibraryFolderChoice chooseLibraryFolder(const std::optional<QString>& given)
{
    Defaults& defaults = Defaults::shared();
    const QVariant libraryPath = defaults.value(QStringLiteral("libraryPath"));

    LibraryFolderChoice choice;
    // A libraryPath that is set but empty still pins the library, although the default folder is
    // then used.
    choice.pinned = given.has_value() || libraryPath.isValid();
    if (given) {
        choice.folder = *given;
    } else if (libraryPath.isValid() && libraryPath.canConvert<QString>() && !libraryPath.toString().isEmpty()) {
        choice.folder = QDir::cleanPath(expandTilde(libraryPath.toString()));
    } else {
        choice.folder = folders::defaultLibraryFolder();
        // This has to come before mkpath below: once the default folder exists, the earlier one is
        // no longer taken over.
        const QString earlier = folders::earlierLibraryFolder();
        if (!QFileInfo::exists(choice.folder) && QFileInfo(earlier).isDir())
            QDir().rename(earlier, choice.folder); // a failed move is ignored
    }
    QDir().mkpath(choice.folder);
    return choice;
}

QString cloudContainerFolder()
{
    const QString container = folders::cloudContainer();
    if (container.isEmpty())
        return {};
    const QFileInfo info(container);
    if (!info.isDir() || !info.isWritable())
        return {};
    return info.absoluteFilePath();
}

bool iCloudAvailable()
{
    return !cloudContainerFolder().isEmpty();
}

QString cloudLibraryFolder(const QString& container)
{
    return container + QStringLiteral("/Documents");
}

QString inboxFolderURL()
{
    return folders::inboxFolder();
}

namespace {

bool taken(const QString& path)
{
    // exists() follows links and is false for one that leads nowhere, so the link test is needed
    // to count that name as taken.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// QFile::rename refuses to replace an existing file and copies across
// file systems; a folder is renamed whole.
void moveIfFree(const QString& from, const QString& to)
{
    if (taken(to))
        return;
    if (QFileInfo(from).isDir() && !QFileInfo(from).isSymLink())
        QDir().rename(from, to);
    else
        QFile::rename(from, to);
}

QStringList namesIn(const QString& folder)
{
    // System is needed to list links that lead nowhere. The list is complete before the caller
    // starts moving entries.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::NoSort);
}

const QStringList& sideFiles()
{
    static const QStringList names{
        QStringLiteral("folders.json"), QStringLiteral("order.json"),   QStringLiteral("queue.json"),
        QStringLiteral("import.json"),  QStringLiteral("follows.json"), QStringLiteral("dismissed.json"),
        QStringLiteral("daily.json"),
    };
    return names;
}

} // namespace

void moveLibraryContents(const QString& from, const QString& to)
{
    for (const QString& name : namesIn(from)) {
        if (name.endsWith(u".md") && !name.startsWith(u'.') && !QFileInfo(from + u'/' + name).isDir())
            moveIfFree(from + u'/' + name, to + u'/' + name);
    }
    // Side files and the sub-folders travel with the articles: a kept picture
    // or an audio file left behind would leave the moved articles with broken
    // links and the queue without its file.
    for (const QString& name : sideFiles()) {
        if (QFileInfo(from + u'/' + name).isFile())
            moveIfFree(from + u'/' + name, to + u'/' + name);
    }
    for (const QString& sub : {QStringLiteral("Originals"), QStringLiteral("Audio")}) {
        const QString source = from + u'/' + sub;
        const QFileInfo info(source);
        // Moving through a linked sub-folder would empty a folder that lies elsewhere.
        if (!info.isDir() || info.isSymLink())
            continue;
        const QString target = to + u'/' + sub;
        QDir().mkpath(target);
        // A plain file may hold the name in the target; the source then stays whole.
        if (!QFileInfo(target).isDir())
            continue;
        // Hidden entries stay, and the source folder with them, since rmdir removes only an empty
        // folder.
        for (const QString& name : namesIn(source)) {
            if (!name.startsWith(u'.'))
                moveIfFree(source + u'/' + name, target + u'/' + name);
        }
        QDir().rmdir(source); // only when everything went
    }
}

} // namespace quillmar
