/*
 * Reads ZIP archives from a byte array. readZipDirectory finds the end record near the tail, walks
 * the central directory and builds the name table; readZipEntry then looks a name up, locates the
 * data through the entry's local header, weighs its size against the limit and the shared budget,
 * and copies or inflates it. readZipText turns those bytes into a string. The shorter overloads
 * run the same path with a fresh budget.
 */
#include "imports/zip_archive.h"

#include "imports/import_text.h"
#include "platform/files.h"

#include <zlib.h>

#include <algorithm>

namespace quillmar {

namespace {

constexpr quint32 EndRecordSignature = 0x06054B50;
constexpr quint32 DirectorySignature = 0x02014B50;
constexpr quint32 LocalHeaderSignature = 0x04034B50;
constexpr qint64 EndRecordSize = 22;
constexpr qint64 LongestComment = 65535;

// Callers check the bounds first; every number is widened before any sum.
qint64 read16(const QByteArray& bytes, qint64 at)
{
    // Bytes are taken as unsigned, since a plain char of 0x80 or more may be negative and would
    // spill ones into the higher bits. The pair 34 12 reads as 0x1234.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return qint64(p[0]) | (qint64(p[1]) << 8);
}

qint64 read32(const QByteArray& bytes, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return qint64(p[0]) | (qint64(p[1]) << 8) | (qint64(p[2]) << 16) | (qint64(p[3]) << 24);
}

std::optional<QByteArray> inflateRaw(const char* data, qint64 size, qint64 full)
{
    QByteArray out(full, Qt::Uninitialized);
    // Zeroing the stream leaves its allocator fields null, which zlib takes as a request for its
    // defaults.
    z_stream z{};
    // Negative window bits select raw deflate, the form ZIP stores, with no zlib header or
    // checksum around it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(full);
    inflate(&z, Z_FINISH);
    // With full at 1000 and 200 bytes of room left, written is 800 and the entry is refused.
    const qint64 written = full - qint64(z.avail_out);
    inflateEnd(&z);
    // Accepted on the count alone, as the archive's own sizes promise it.
    if (written != full)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<ZipArchive> readZipDirectory(const QByteArray& bytes)
{
    const qint64 n = bytes.size();
    if (n <= EndRecordSize)
        return std::nullopt;
    qint64 record = -1;
    // The record can only lie this far back because its trailing comment is bounded. For n =
    // 70,000 the search runs from 69,978 down to 4,443; for small files it stops at 0.
    const qint64 lowest = std::max<qint64>(0, n - (EndRecordSize + LongestComment));
    for (qint64 p = n - EndRecordSize; p >= lowest; --p) {
        if (read32(bytes, p) == EndRecordSignature) {
            record = p;
            break;
        }
    }
    if (record < 0)
        return std::nullopt;
    const qint64 total = read16(bytes, record + 10);
    qint64 o = read32(bytes, record + 16);
    ZipArchive archive;
    archive.bytes = bytes;
    for (qint64 i = 0; i < total; ++i) {
        // The fixed 46 bytes must fit before any field is read; the name's length is checked
        // separately once it is known.
        if (o + 46 > n || read32(bytes, o) != DirectorySignature)
            return std::nullopt;
        ZipEntry entry;
        entry.method = int(read16(bytes, o + 10));
        entry.size = read32(bytes, o + 20);
        entry.full = read32(bytes, o + 24);
        const qint64 a = read16(bytes, o + 28);
        const qint64 b = read16(bytes, o + 30);
        const qint64 c = read16(bytes, o + 32);
        entry.offset = read32(bytes, o + 42);
        if (o + 46 + a > n)
            return std::nullopt;
        const QByteArrayView name(bytes.constData() + o + 46, a);
        if (!isValidUtf8(name))
            return std::nullopt;
        archive.entries.insert(QString::fromUtf8(name), entry);
        // Lengths of 9, 4 and 0 put the next record at o + 59. A length that runs too far is
        // caught by the bounds test of the next pass.
        o = o + 46 + a + b + c;
    }
    return archive;
}

// The exact name is tried first, so an entry whose name really contains a percent sign wins over
// its decoded form. The pointer leads into the archive's hash: it holds only while the archive
// lives and its entries are unchanged.
const ZipEntry* findZipEntry(const QString& name, const ZipArchive& archive)
{
    auto found = archive.entries.constFind(name);
    if (found == archive.entries.cend()) {
        const std::optional<QString> decoded = decodePercentEscapes(name);
        if (!decoded)
            return nullptr;
        found = archive.entries.constFind(*decoded);
        if (found == archive.entries.cend())
            return nullptr;
    }
    return &found.value();
}

ZipEntryBytes readZipEntry(const QString& name, const ZipArchive& archive, qint64 limit, ZipBudget& budget)
{
    const ZipEntry* entry = findZipEntry(name, archive);
    if (!entry)
        return {};
    const QByteArray& bytes = archive.bytes;
    const qint64 n = bytes.size();
    const qint64 h = entry->offset;
    if (h + 30 > n || read32(bytes, h) != LocalHeaderSignature)
        return {};
    // The local header carries its own name and extra lengths, so the data start is computed from
    // these, not from the directory's.
    const qint64 s = h + 30 + read16(bytes, h + 26) + read16(bytes, h + 28);
    const qint64 e = s + entry->size;
    if (e > n)
        return {};
    if (entry->method != 0 && entry->method != 8)
        return {};
    // The sizes are weighed before any buffer is made.
    const qint64 produced = entry->method == 0 ? entry->size : entry->full;
    if (produced > limit)
        return {std::nullopt, true};
    // A refused entry leaves the balance alone: with 10 left, an entry of 12 sets spent, yet a
    // later one of 5 still fits. Passing the per-entry limit above does not set spent.
    if (produced > budget.left) {
        budget.spent = true;
        return {std::nullopt, true};
    }
    // Charged before inflating, so an entry that then fails to inflate has still used its share.
    budget.left -= produced;
    if (entry->method == 0)
        return {bytes.mid(s, entry->size)};
    // Nothing to inflate, but the entry exists: the answer is present and empty, unlike the absent
    // answer of a failure.
    if (entry->full < 1)
        return {QByteArray("")};
    return {inflateRaw(bytes.constData() + s, entry->size, entry->full)};
}

std::optional<QByteArray> readZipEntry(const QString& name, const ZipArchive& archive)
{
    ZipBudget budget;
    return readZipEntry(name, archive, ZipEntryDefaultLimit, budget).bytes;
}

std::optional<QString> readZipText(const QString& name, const ZipArchive& archive, qint64 limit, ZipBudget& budget,
                                   bool* overLimit)
{
    const ZipEntryBytes read = readZipEntry(name, archive, limit, budget);
    if (overLimit)
        *overLimit = read.overLimit;
    if (!read.bytes)
        return std::nullopt;
    if (isValidUtf8(*read.bytes))
        return QString::fromUtf8(*read.bytes);
    return QString::fromLatin1(*read.bytes);
}

std::optional<QString> readZipText(const QString& name, const ZipArchive& archive)
{
    ZipBudget budget;
    return readZipText(name, archive, ZipEntryDefaultLimit, budget, nullptr);
}

} // namespace quillmar
