#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmar {

// Writes a card's PNG for sharing: a folder of its own (0700) inside
// `parent`, and in it `titleSlug(title)` + "-quote.png", created new, never
// through a file or link already there. The file's path once every byte is
// written; none otherwise, with a log line.
std::optional<QString> writeQuoteCardFile(const QString& parent, const QString& title, const QByteArray& png);

// A path the person chose to save a card at, with ".png" added when it
// has another ending or none.
QString withPngExtension(const QString& path);

// Creates `path` with the bytes; fails when anything is already at `path`,
// a link included.
bool createNewFile(const QString& path, const QByteArray& bytes);

} // namespace quillmar
