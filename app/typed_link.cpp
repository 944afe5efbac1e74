#include "app/typed_link.h"

#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillmar::typedLink {

namespace {

// A row holds one line: more than this was never typed into it.
constexpr qint64 kTypedLinkLimit = 64 * 1024;

} // namespace

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillmar/Quillmar/typed-link");
}

bool keep(const QString& text)
{
    const QString file = path();
    if (text.isEmpty()) {
        if (QFile::remove(file) || !QFile::exists(file))
            return true;
        logLine(QStringLiteral("links"), QStringLiteral("Could not remove %1").arg(file));
        return false;
    }
    if (QDir().mkpath(QFileInfo(file).path()) && writeFileAtomically(file, text.toUtf8()))
        return true;
    logLine(QStringLiteral("links"), QStringLiteral("Could not write %1").arg(file));
    return false;
}

QString read()
{
    const std::optional<QByteArray> bytes = readRegularFile(path(), kTypedLinkLimit);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

} // namespace quillmar::typedLink
