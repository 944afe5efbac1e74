#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/log.h"

namespace quillmar {

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeFileDurably(const QString& path, const QByteArray& bytes)
{
    if (!writeFileAtomically(path, bytes))
        return false;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) { // nothing taken and no reason given: do not spin
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

namespace {

// Qt's fast decoder turns every bad sequence into U+FFFD, so a text without
// that character decoded cleanly; only a text holding one (which a valid file
// may also hold) needs the decoder that reports errors.
bool decodeStrictly(QByteArrayView bytes, QString* text)
{
    QString decoded = QString::fromUtf8(bytes);
    if (decoded.contains(QChar(QChar::ReplacementCharacter))) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
    }
    if (text)
        *text = std::move(decoded);
    return true;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    return decodeStrictly(bytes, nullptr);
}

namespace {

// Opens a regular file of at most maxBytes for reading, and answers its
// descriptor and the size it had when opened; -1 otherwise. The descriptor
// stays non-blocking, which changes nothing for a regular file.
int openRegularDescriptor(const QString& path, qint64 maxBytes, qint64* size)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        logLine(QStringLiteral("files"), QStringLiteral("skipping %1: not a regular file").arg(path));
        return -1;
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        logLine(QStringLiteral("files"),
                QStringLiteral("skipping %1: %2 bytes, more than %3").arg(path).arg(qint64(status.st_size)).arg(maxBytes));
        return -1;
    }
    *size = qint64(status.st_size);
    return fd;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, qint64 maxBytes)
{
    qint64 size = 0;
    const int fd = openRegularDescriptor(path, maxBytes, &size);
    if (fd < 0)
        return false;
    // The file's reader may be another thread that expects blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    qint64 size = 0;
    const int fd = openRegularDescriptor(path, maxBytes, &size);
    if (fd < 0)
        return std::nullopt;
    // Room for the size the file had when opened and one byte more, which
    // only a file that grew since fills: only then does the buffer grow, up to
    // one byte past the limit. A file still growing is read to the limit and
    // refused past it, never taken in part.
    QByteArray bytes(qsizetype(size + 1), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes)
                break;
            bytes.resize(qsizetype(std::min(maxBytes + 1, std::max(got * 2, got + 4096))));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes) {
        logLine(QStringLiteral("files"), QStringLiteral("skipping %1: grew past %2 bytes").arg(path).arg(maxBytes));
        return std::nullopt;
    }
    bytes.truncate(qsizetype(got));
    if (bytes.capacity() > got + got / 2 + 4096) // grown past what it holds
        bytes.squeeze();
    return bytes;
}

bool readUtf8File(const QString& path, QString* text, qint64 maxBytes)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, maxBytes);
    if (!bytes)
        return false;
    return decodeStrictly(*bytes, text);
}

bool moveToBin(const QString& path)
{
    return QFile::moveToTrash(path);
}

bool makePrivateFolder(const QString& path)
{
    QDir dir;
    if (!dir.mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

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

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

PlacedFile placeFileWithoutReplacing(const QString& folder, const QString& stem, const QString& suffix,
                                     QByteArrayView bytes, const QByteArray& temporaryPrefix,
                                     const std::function<bool(const QString& stem)>& taken, bool synced)
{
    // Far more than the seconds in which one name could be wanted again.
    constexpr int mostNumbers = 10000;
    const QByteArray base = QFile::encodeName(folder) + '/';
    QByteArray temporary = base + temporaryPrefix + "XXXXXX.part";
    const int fd = ::mkstemps(temporary.data(), 5);
    if (fd < 0)
        return {QString(), errno};

    bool written = writeAll(fd, bytes);
    int error = written ? 0 : errno;
    if (written && synced && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return {QString(), error};
    }

    for (int number = 1; number <= mostNumbers; ++number) {
        const QString candidate = number == 1 ? stem : stem + u'-' + QString::number(number);
        if (number > 1 && taken && taken(candidate))
            continue;
        const int result = linkWithoutReplacing(temporary, base + QFile::encodeName(candidate + suffix));
        if (result == 0) {
            if (synced)
                syncFolder(folder);
            return {candidate, 0};
        }
        if (result != EEXIST) {
            ::unlink(temporary.constData());
            return {QString(), result};
        }
    }
    ::unlink(temporary.constData());
    return {QString(), EEXIST};
}

FileWriteLock::FileWriteLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // The file is replaced by a rename under the lock, so a lock taken on the
    // old file after waiting is no lock on the new one: take it again then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat held {};
        struct stat named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileWriteLock::~FileWriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

int copyFileWithoutReplacing(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const QString folder = QFileInfo(target).absolutePath();
    // Hidden and with no name a scan of the folder takes for its own.
    QByteArray temporary = QFile::encodeName(folder) + "/.copy-XXXXXX.part";
    const int out = ::mkstemps(temporary.data(), 5);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out, QByteArrayView(buffer.constData(), got))) {
            error = errno;
            break;
        }
    }
    ::close(in);
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = linkWithoutReplacing(temporary, QFile::encodeName(target));
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    syncFolder(folder);
    return 0;
}

} // namespace quillmar
