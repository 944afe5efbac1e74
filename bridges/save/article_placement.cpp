/*
 * Writes an article's bytes into a folder through a temporary file, and deletes temporary files
 * that interrupted writes left there. The ".bridge-" prefix passed on placing is one of the two
 * the sweep's pattern accepts, so the two must change together.
 */
#include "bridges/save/article_placement.h"

#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::bridge {
namespace {

PlaceError systemError(int code)
{
    return PlaceError{QStringLiteral("The article could not be written: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(code)))};
}

} // namespace

Result<QString, PlaceError> placeArticleFile(const QString& folder, const QString& id,
                                             const QByteArray& bytes, Durability durability)
{
    // Hidden and without ".md", so neither the Inbox drain nor the library's
    // folder scan takes a half-written file.
    const PlacedFile placed = placeFileWithoutReplacing(folder, id, QStringLiteral(".md"), bytes, ".bridge-", {},
                                                        durability == Durability::Synced);
    if (placed.error != 0)
        return systemError(placed.error);
    // The stem comes from the placement rather than from `id`, so a caller that needs the file's
    // name must take it from here.
    return placed.stem;
}

int sweepLeftPlacements(const QString& folder, qint64 nowSeconds)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(bridge|write)-[A-Za-z0-9]{6}\\.part$"));
    constexpr qint64 kAgeSeconds = 60 * 60;
    // A negative time stands for the current clock.
    if (nowSeconds < 0)
        nowSeconds = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder) + '/' + QFile::encodeName(name);
        struct stat info {};
        // lstat does not follow links, so a symbolic link with a matching name is left alone.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // An age of exactly 3600 seconds is kept and 3601 is removed; a modification time in the
        // future gives a negative age and is kept too.
        if (nowSeconds - qint64(info.st_mtime) <= kAgeSeconds)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quillmar::bridge
