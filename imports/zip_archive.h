#pragma once

// A ZIP reader for books: an archive held wholly in memory, entries stored or
// raw-deflated, one disk, no ZIP64, no encryption. Nothing here raises; every
// failure answers nothing, and every size is checked before a buffer is made.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace quillmar {

struct ZipEntry {
    qint64 offset = 0;  // of the local file header
    int method = 0;     // 0 stored, 8 deflated; others are listed but unreadable
    qint64 size = 0;    // compressed bytes
    qint64 full = 0;    // uncompressed bytes

    bool operator==(const ZipEntry&) const = default;
};

// The archive's bytes and its entry table (exact UTF-8 names; a later entry
// of the same name replaces an earlier one).
struct ZipArchive {
    QByteArray bytes;
    QHash<QString, ZipEntry> entries;
};

// The most one entry may inflate to unless the caller says otherwise, and the
// most one reading of a book inflates in all: a spine that lists one chapter
// thousands of times must stop, not fill the memory.
inline constexpr qint64 ZipEntryDefaultLimit = qint64(64) * 1024 * 1024;
inline constexpr qint64 ZipReadingLimit = qint64(1024) * 1024 * 1024;

// What one reading has inflated so far, and whether a limit stopped an entry.
struct ZipBudget {
    qint64 left = ZipReadingLimit;
    bool spent = false;  // the whole reading's allowance ran out
};

// One entry's bytes, or why there are none: `overLimit` when the entry would
// pass its own limit or the reading's allowance.
struct ZipEntryBytes {
    std::optional<QByteArray> bytes;
    bool overLimit = false;
};

std::optional<ZipArchive> readZipDirectory(const QByteArray& bytes);

// The entry's uncompressed bytes, or nothing. A name not in the table is
// tried again with its percent-escapes decoded.
std::optional<QByteArray> readZipEntry(const QString& name, const ZipArchive& archive);
ZipEntryBytes readZipEntry(const QString& name, const ZipArchive& archive, qint64 limit, ZipBudget& budget);

// The entry as text: UTF-8, or ISO Latin 1 when the bytes are not UTF-8.
std::optional<QString> readZipText(const QString& name, const ZipArchive& archive);
std::optional<QString> readZipText(const QString& name, const ZipArchive& archive, qint64 limit, ZipBudget& budget,
                                   bool* overLimit);

// The entry found for a name as readZipEntry looks it up, or none.
const ZipEntry* findZipEntry(const QString& name, const ZipArchive& archive);

} // namespace quillmar
