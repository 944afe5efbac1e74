#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

class QFile;

namespace quillmar {

// Writes the whole file or nothing: the bytes go to a temporary file in the
// same folder, which is renamed over the target. Answers false on any failure,
// leaving the old file as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same, and the new name reaches the disk with its folder before the
// answer: for the files whose loss after a power cut would lose the user's
// data (articles and the library's side files).
bool writeFileDurably(const QString& path, const QByteArray& bytes);

// Writes every byte to a descriptor: a write cut short, or interrupted by a
// signal, goes on with the rest. Answers false on any other failure, with
// errno telling why.
bool writeAll(int fd, QByteArrayView bytes);

// The most the program reads of one file it did not write itself: an article
// file, and a side file of the library (order, folders, queue, follows...).
inline constexpr qint64 ArticleFileLimit = qint64(64) * 1024 * 1024;
inline constexpr qint64 SideFileLimit = qint64(16) * 1024 * 1024;

// Gives the file at `temporary` the name `target` unless that name exists:
// never replaces a file, on file systems without an atomic no-replace rename
// too (through a hard link). Answers 0, or the errno of the failure (EEXIST
// when the name is taken); on failure `temporary` stays where it was.
int linkWithoutReplacing(const QByteArray& temporary, const QByteArray& target);

// Flushes a folder's entries to the disk, after a file took its name there.
void syncFolder(const QString& folder);

// Puts `bytes` into `folder` as "<stem><suffix>" without ever replacing a
// file: the bytes go to a hidden temporary named `temporaryPrefix` +
// "XXXXXX.part", which no reader of the folder takes, reach the disk when
// `synced`, and are then linked to the name. When the name exists, or
// `taken` says a stem is taken, "<stem>-2", "<stem>-3"... are tried. Answers
// the stem the file took, or the errno of the failure with nothing left behind.
struct PlacedFile {
    QString stem;  // empty on failure
    int error = 0; // 0 on success
};
PlacedFile placeFileWithoutReplacing(const QString& folder, const QString& stem, const QString& suffix,
                                     QByteArrayView bytes, const QByteArray& temporaryPrefix,
                                     const std::function<bool(const QString& stem)>& taken = {},
                                     bool synced = true);

// Holds an existing file against other writers of it in other processes
// (two copies of the program on one folder) while one reads, merges and
// replaces it: whoever takes the lock next sees the replaced file. Nothing is
// held when the file does not exist. Advisory: only writers that take it wait.
class FileWriteLock {
public:
    explicit FileWriteLock(const QString& path);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int m_fd = -1;
};

// Copies `source` to `target` without ever replacing a file: the bytes go to
// a hidden temporary file beside the target, reach the disk, and then take the
// name. Answers 0, or the errno of the failure (EEXIST when the name is
// taken); on failure nothing is left behind.
int copyFileWithoutReplacing(const QString& source, const QString& target);

// Opens a file for reading only when it is a regular file (a link is followed)
// of at most maxBytes. A FIFO, a device, a folder or an oversized file is
// refused without blocking, and one line says what was skipped; a missing file
// is refused quietly. The open file is handed to `file`.
bool openRegularFile(QFile& file, const QString& path, qint64 maxBytes);

// The bytes of a regular file of at most maxBytes, or nothing (as above).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// Reads a regular file of at most maxBytes that must be valid UTF-8. Answers
// false for a missing, unreadable, oversized, irregular or badly encoded file,
// so a caller never writes back a lossy copy of something it could not read.
bool readUtf8File(const QString& path, QString* text, qint64 maxBytes = ArticleFileLimit);

// Checks bytes as UTF-8 with a decoder that reports errors.
bool isValidUtf8(QByteArrayView bytes);

// Moves a file or folder to the desktop's Bin. Answers false when it could not.
bool moveToBin(const QString& path);

// Creates a folder (and its parents) readable by the user alone.
bool makePrivateFolder(const QString& path);

} // namespace quillmar
