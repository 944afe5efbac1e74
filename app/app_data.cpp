/*
 * Names files in the application's data folder and writes or removes them, logging what fails.
 */
#include "app/app_data.h"

#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillmar::appData {

QString path(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmar/Quillmar/") +
           name;
}

bool keep(const QString& file, const QByteArray& bytes, const QString& area)
{
    if (bytes.isEmpty()) {
        // Removing also fails when there was no file, which is the wanted state, so only a file
        // that is still there counts as a failure.
        if (QFile::remove(file) || !QFile::exists(file))
            return true;
        logLine(area, QStringLiteral("Could not remove %1").arg(file));
        return false;
    }
    if (QDir().mkpath(QFileInfo(file).path()) && writeFileAtomically(file, bytes))
        return true;
    logLine(area, QStringLiteral("Could not write %1").arg(file));
    return false;
}

} // namespace quillmar::appData
