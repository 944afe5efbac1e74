/*
 * Works out the folders the application uses, some from environment variables with a fallback
 * under the home folder, others from the user's Documents folder. Some functions only name a
 * folder, others also create it. A container, inbox or temporary folder that cannot be made comes
 * back as an empty string, which inboxFolder passes on from groupContainer.
 */
#include "platform/folders.h"

#include "platform/files.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace quillmar::folders {
namespace {

QString environmentFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // Cleaning turns "/data//x/" into "/data/x", so callers can append "/Name" to it.
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}

QString xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    // A relative value counts as unset, since it would point elsewhere with each working
    // directory: XDG_CACHE_HOME=cache gives ~/.cache.
    QString base = environmentFolder(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
    return base;
}

} // namespace

QString defaultLibraryFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return documents + QStringLiteral("/Quillmar");
}

QString earlierLibraryFolder()
{
    // Must pick the same parent as defaultLibraryFolder, so that the two paths differ only in
    // their last part.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return documents + QStringLiteral("/Vorrel");
}

QString groupContainer()
{
    QString folder = environmentFolder("QUILLMAR_GROUP_CONTAINER");
    if (folder.isEmpty())
        folder = xdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/T4Q9ZBXW2L.com.brackenshore.quillmar");
    if (!QDir(folder).exists() && !makePrivateFolder(folder))
        return {};
    return folder;
}

QString inboxFolder()
{
    const QString container = groupContainer();
    if (container.isEmpty())
        return {};
    const QString inbox = container + QStringLiteral("/Inbox");
    if (!QDir(inbox).exists() && !makePrivateFolder(inbox))
        return {};
    return inbox;
}

QString cloudContainer()
{
    return environmentFolder("QUILLMAR_CLOUD_CONTAINER");
}

QString cacheFolder()
{
    const QString folder = xdgFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/Quillmar");
    QDir().mkpath(folder);
    return folder;
}

QString privateTemporaryFolder()
{
    // QTemporaryDir makes its folder 0700; it lives until the process exits.
    static QTemporaryDir* dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillmar-XXXXXX"));
    // Destroyed at normal exit, and deleting the QTemporaryDir there removes the folder with its
    // contents.
    static const struct Cleanup {
        ~Cleanup() { delete dir; }
    } cleanup;
    return dir->isValid() ? dir->path() : QString();
}

} // namespace quillmar::folders
