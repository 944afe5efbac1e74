/*
 * Writes zip archives byte by byte, so that tests can make both sound ones and ones whose
 * directory contradicts the data. makeZip() writes each entry's local header and data while
 * gathering the central directory in a second buffer, then appends that directory and the end
 * record. makeBook() puts the fixed EPUB files around a package document and goes through
 * makeZip().
 */
#include "imports/tests/support/zip_writer.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace quillmar::testing {

namespace {

// Zip numbers are little-endian: 0x1234 is written as 34 12. Bits above the low 16 are dropped.
void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

QByteArray rawDeflate(const QByteArray& bytes)
{
    z_stream z{};
    // Negative window bits ask zlib for a bare deflate stream, without its header and checksum,
    // which is what method 8 holds.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the result can have, so one call with Z_FINISH has
    // room to finish.
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray makeZip(const QList<ZipWriterEntry>& entries, const ZipWriterOptions& options)
{
    QByteArray out;
    QByteArray directory;
    for (const ZipWriterEntry& entry : entries) {
        // With `asIs` the bytes are stored untouched under whatever method is named, so a test can
        // supply its own stream.
        const QByteArray data = entry.method == 8 && !entry.asIs ? rawDeflate(entry.data) : entry.data;
        // Taken before the header is written, since the directory must point at the header and not
        // at the data.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, quint32(entry.method));
        put32(out, 0);
        put32(out, 0);  // crc, never checked
        // Stored size first, then full size. The local header takes these from the data; the
        // entry's overrides for size, full size, offset and signature reach the directory alone.
        put32(out, quint32(data.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint32(entry.name.size()));
        put16(out, 0);
        out.append(entry.name);
        out.append(data);

        put32(directory, entry.signature.value_or(0x02014B50));
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, quint32(entry.method));
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, entry.size.value_or(quint32(data.size())));
        put32(directory, entry.full.value_or(quint32(entry.data.size())));
        put16(directory, quint32(entry.name.size()));
        // Empty fields still have to be written, because the name is expected at byte 46 of the
        // record.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, entry.offset.value_or(offset));
        directory.append(entry.name);
    }
    // Must be read before the directory is appended, or it would point at the end record.
    const quint32 directoryAt = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice, for this disk and for the whole archive, and an override changes
    // both.
    put16(out, options.total.value_or(quint16(entries.size())));
    put16(out, options.total.value_or(quint16(entries.size())));
    put32(out, quint32(directory.size()));
    put32(out, options.directory.value_or(directoryAt));
    // The comment comes last and its length must match, as readers look for the end record from
    // the back of the file.
    put16(out, quint32(options.comment.size()));
    out.append(options.comment);
    return out;
}

QByteArray makeBook(const QByteArray& package, const QList<BookFile>& files)
{
    QList<ZipWriterEntry> entries;
    // EPUB wants this entry first and uncompressed, hence method 0.
    entries.append(ZipWriterEntry{"mimetype", "application/epub+zip", 0});
    entries.append(ZipWriterEntry{"META-INF/container.xml",
                    "<?xml version=\"1.0\"?><container version=\"1.0\" "
                    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                    "</rootfiles></container>"});
    // The name must be the full-path given in container.xml.
    entries.append(ZipWriterEntry{"OEBPS/content.opf", package});
    for (const BookFile& file : files)
        entries.append(ZipWriterEntry{file.name, file.data});
    return makeZip(entries);
}

// An existing file of that name is overwritten. The folder must exist, and the path is returned
// even when the file could not be opened.
QString writeTemporary(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString fixturePath(const QString& name)
{
    // The macro has to be a string literal, as it is joined with the next one at compile time.
    return QStringLiteral(QUILLMAR_SOURCE_DIR "/imports/tests/fixtures/") + name;
}

} // namespace quillmar::testing
