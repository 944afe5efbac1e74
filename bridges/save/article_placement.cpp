#include "bridges/save/article_placement.h"

#include "platform/files.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::bridge {
namespace {

// Far more than the seconds in which one title could be saved again.
constexpr int kMostNumbers = 10000;

PlaceError systemError(int code)
{
    return PlaceError{QStringLiteral("The article could not be written: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(code)))};
}

} // namespace

Result<QString, PlaceError> placeArticleFile(const QString& folder, const QString& id,
                                             const QByteArray& bytes, Durability durability)
{
    const QByteArray base = QFile::encodeName(folder) + '/';
    // Hidden and without ".md", so neither the Inbox drain nor the library's
    // folder scan takes a half-written file.
    QByteArray temporary = base + ".bridge-XXXXXX.part";
    const int fd = ::mkstemps(temporary.data(), 5);
    if (fd < 0)
        return systemError(errno);

    bool written = writeAll(fd, bytes);
    int error = written ? 0 : errno;
    if (written && durability == Durability::Synced && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return systemError(error);
    }

    for (int number = 1; number <= kMostNumbers; ++number) {
        const QString candidate = number == 1 ? id : id + QLatin1Char('-') + QString::number(number);
        const int result = linkWithoutReplacing(temporary, base + QFile::encodeName(candidate) + ".md");
        if (result == 0) {
            if (durability == Durability::Synced)
                syncFolder(folder);
            return candidate;
        }
        if (result != EEXIST) {
            ::unlink(temporary.constData());
            return systemError(result);
        }
    }
    ::unlink(temporary.constData());
    return systemError(EEXIST);
}

} // namespace quillmar::bridge
