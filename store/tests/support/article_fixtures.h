#pragma once

#include "store/article.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

namespace quillmar::testing {

// An article with every field filled, non-ASCII text and characters that need
// escaping, so a round trip exercises the whole format.
Article fullArticle(const QString& id = QStringLiteral("2025-03-07-on-tides"));

// The text of an article file with the given header lines and body.
QString articleFileText(const QStringList& headerLines, const QString& body = QStringLiteral("Body."));

// Writes bytes to a file, replacing it; false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// What can stand under a file's name without being a regular file the program
// may read whole: a FIFO (an open would wait for a writer), a link to
// /dev/zero (a read never ends), a folder, and a file one byte over the limit.
enum class Irregular { Fifo, EndlessDevice, Folder, Oversized };
inline constexpr Irregular kIrregulars[] = {Irregular::Fifo, Irregular::EndlessDevice, Irregular::Folder,
                                            Irregular::Oversized};
const char* irregularName(Irregular kind);

// Puts one at `path`. An oversized file begins with `head` (so that only its
// size is wrong) and is otherwise a hole, taking no room on the disk.
bool putIrregular(const QString& path, Irregular kind, qint64 limit, const QByteArray& head = {});
// Whether `path` still holds what putIrregular put there.
bool holdsIrregular(const QString& path, Irregular kind, qint64 limit);

} // namespace quillmar::testing

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
