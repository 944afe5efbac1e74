#pragma once

#include <QByteArray>
#include <QString>

namespace quillmar {

// Writes the whole file or nothing: the bytes go to a temporary file in the
// same folder, which is renamed over the target. Answers false on any failure,
// leaving the old file as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// Reads a file that must be valid UTF-8. Answers false for a missing,
// unreadable or badly encoded file, so a caller never writes back a lossy copy
// of something it could not read.
bool readUtf8File(const QString& path, QString* text);

// Checks bytes as UTF-8 with a decoder that reports errors.
bool isValidUtf8(QByteArrayView bytes);

// Moves a file or folder to the desktop's Bin. Answers false when it could not.
bool moveToBin(const QString& path);

// Creates a folder (and its parents) readable by the user alone.
bool makePrivateFolder(const QString& path);

} // namespace quillmar
