#pragma once

// Kindle exports: the notebook page of one book (HTML) and the clippings
// file a Kindle keeps for every book. Pure functions of text, apart from
// kindleBooks, which reads the file.

#include "imports/libby_books.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

namespace quillmar::KindleImport {

// One usable record of a clippings file.
struct Clip {
    enum class Kind { highlight, note };
    QString title;
    std::optional<QString> author;
    Kind kind = Kind::highlight;
    // The location range; both 0 when the record gives no location or page.
    qint64 from = 0;
    qint64 to = 0;
    QString text;
    std::optional<QDateTime> date;
    bool operator==(const Clip&) const = default;
};

struct ClassText {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
    bool operator==(const ClassText&) const = default;
};

// The largest export read.
inline constexpr qint64 kHighlightExportMaxBytes = qint64(64) * 1024 * 1024;
// How many kept highlights one highlight or note is compared with.
inline constexpr int kPassageWindow = 1000;

// None for a file that cannot be read or decoded, or that holds no passage.
std::optional<QList<LibbyBook>> kindleBooks(const QString& path);
std::optional<QList<LibbyBook>> kindleBooksFromBytes(const QByteArray& bytes);
std::optional<LibbyBook> kindleNotebookBooks(const QString& text);
std::optional<QList<LibbyBook>> kindleClippingsBooks(const QString& text);

// The elements of one class ("noteText") in a notebook page, in page order.
QList<ClassText> kindleClassTexts(const QString& className, const QString& page);
QString kindlePlainText(const QString& markup);
// (from, to) of a meta line: its location range, or a page times 1000.
std::pair<qint64, qint64> kindleLocation(const QString& text);
// "Book (Series) (Doe, Jane)" -> ("Book (Series)", "Jane Doe")
std::pair<QString, std::optional<QString>> splitKindleTitle(const QString& line);
// The English "Added on ..." date of a meta line, in local time.
std::optional<QDateTime> parseKindleDate(const QString& line);
// One book's clips as passages: a highlight recorded again after it was
// extended replaces its earlier version; notes go onto the highlight they
// sit at, or stand as passages of their own.
QList<LibbyBook::Passage> kindlePassages(const QList<Clip>& clips);

} // namespace quillmar::KindleImport
