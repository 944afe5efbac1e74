#pragma once

// Archives made in test code: stored and raw-deflated entries, with any
// header field overridden to craft broken or hostile archives.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Readable texts in test failures.
#include "store/tests/support/article_fixtures.h"

namespace quillmar::testing {

struct ZipWriterEntry {
    QByteArray name;
    QByteArray data;
    int method = 8;  // 0 stored, 8 deflated (other numbers are written as they are)
    // Header fields as written in the central directory, when not the true ones.
    std::optional<quint32> size;
    std::optional<quint32> full;
    std::optional<quint32> offset;
    std::optional<quint32> signature;
    // The data is written as given, whatever the method says (encrypted bytes).
    bool asIs = false;
};

struct ZipWriterOptions {
    QByteArray comment;
    std::optional<quint16> total;
    std::optional<quint32> directory;
};

QByteArray makeZip(const QList<ZipWriterEntry>& entries, const ZipWriterOptions& options = {});

// Raw DEFLATE (no zlib or gzip wrapper) of the bytes.
QByteArray rawDeflate(const QByteArray& bytes);

// A book in memory: container, package and the given files, for the reader's
// tables. `package` is the package document's text, at OEBPS/content.opf.
struct BookFile {
    QByteArray name;
    QByteArray data;
};
QByteArray makeBook(const QByteArray& package, const QList<BookFile>& files);

// Writes bytes to a file of a temporary folder the test owns.
QString writeTemporary(const QString& folder, const QString& name, const QByteArray& bytes);

// The fixtures made by imports/tests/fixtures/make_fixtures.py.
QString fixturePath(const QString& name);

} // namespace quillmar::testing
