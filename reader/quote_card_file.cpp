/*
 * Puts a card's PNG on disk with POSIX calls. writeQuoteCardFile makes a fresh folder and hands a
 * path in it to createNewFile, which creates, fills and closes the file, and removes it again when
 * writing or closing fails.
 */
#include "reader/quote_card_file.h"

#include "platform/files.h"
#include "platform/log.h"
#include "store/article.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace quillmar {

bool createNewFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    // A signal can interrupt open before it yields a descriptor; only then is the call repeated.
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        logLine(QStringLiteral("reader"), QStringLiteral("card file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // Closed even after a failed write, so the descriptor does not leak; close can itself report a
    // late write error.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        logLine(QStringLiteral("reader"), QStringLiteral("card file %1 was not written").arg(path));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

std::optional<QString> writeQuoteCardFile(const QString& parent, const QString& title, const QByteArray& png)
{
    if (parent.isEmpty() || png.isEmpty())
        return std::nullopt;
    // mkdtemp replaces the six X's in place, so this buffer must be writable and holds the
    // folder's real name afterwards.
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/share-XXXXXX"));
    // mkdtemp makes the folder 0700 under a name no one could have planted.
    if (!::mkdtemp(pattern.data())) {
        logLine(QStringLiteral("reader"), QStringLiteral("card folder in %1: %2").arg(parent, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    const QString path = QFile::decodeName(pattern) + QLatin1Char('/') + titleSlug(title) + QStringLiteral("-quote.png");
    if (!createNewFile(path, png))
        return std::nullopt;
    return path;
}

QString withPngExtension(const QString& path)
{
    // "card.PNG" stays as it is, while "card.jpg" becomes "card.jpg.png".
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".png");
}

} // namespace quillmar
