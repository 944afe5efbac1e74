/*
 * Looks for the resource folder on every call, keeping no cached answer, and joins relative names
 * onto it.
 */
#include "platform/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillmar {

QString resourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLMAR_RESOURCE_DIR");
    // Returned without checking that the folder exists; a set variable ends the search.
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    QString executableDir;
    // applicationDirPath() needs the application object, so an earlier call resolves
    // /proc/self/exe instead and drops its last segment.
    if (QCoreApplication::instance())
        executableDir = QCoreApplication::applicationDirPath();
    else
        executableDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    for (const QString& candidate : {executableDir + QStringLiteral("/resources"),
                                     executableDir + QStringLiteral("/../resources"),
                                     executableDir + QStringLiteral("/../share/quillmar")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    // No candidate is a folder, so callers receive a path that does not exist.
    return QDir::cleanPath(executableDir + QStringLiteral("/resources"));
}

QString resourcePath(const QString& relative)
{
    return resourceFolder() + QLatin1Char('/') + relative;
}

} // namespace quillmar
