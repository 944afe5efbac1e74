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

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the temporary file the name `target` unless that name exists.
// Answers 0, or the errno of the failure (EEXIST when the name is taken).
int linkWithoutReplacing(const QByteArray& temporary, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int renameError = errno;
    // Some file systems (network and FUSE mounts) know no renameat2 flags;
    // a hard link refuses an existing name on all of them.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP)
        return renameError;
    if (::link(temporary.constData(), target.constData()) != 0)
        return errno;
    ::unlink(temporary.constData());
    return 0;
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
                syncFolder(QFile::encodeName(folder));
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
