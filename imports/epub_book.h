#pragma once

// Reading an EPUB book (2 or 3) into one Markdown text: an optional cover
// picture, a contents list linking to each chapter, then the chapters.

#include "imports/epub_pictures.h"
#include "imports/markdown_converter.h"
#include "imports/zip_archive.h"
#include "platform/files.h"
#include "platform/result.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace quillmar {

struct EPUBBook {
    QString title;
    std::optional<QString> author;
    std::optional<QString> lang;
    std::optional<QString> description;
    QString markdown;
    QHash<QString, EPUBPicture> pictures;
    int chapters = 0;
};

struct EPUBError {
    enum class Code { notEPUB, locked, empty, tooLarge, tooLong, unconverted };
    Code code;

    bool operator==(const EPUBError&) const = default;
};

// The limits of one reading. A book file, a chapter or one of the book's XML
// documents past its size is refused as too large, and so is a spine whose
// chapters would inflate past the reading's allowance (weighed before any
// chapter is read) or a book whose Markdown passes the size of an article
// file; a reading that passes its time (`readingTime` of the converter's
// work where it tells it, else of time as it passes), or a chapter the
// converter does not answer, as too long. A chapter that holds text and whose conversion shows
// none (the converter failed on it, twice when it is of a size worth a second
// try) makes the book unconverted: no book is made without it.
//
// Conversion is bounded by what it costs as it runs, not by a count made
// before it: the converter has `conversionTime`, and `conversionTimePerKB`
// more for each kilobyte of text the book has yielded so far and the
// chapter at hand holds at least, of its working time where it tells it
// (`MarkdownConverter::workTime`), else of time as it passes. Honest markup, however heavy, comes with
// its text; markup that yields nothing (empty elements, stray closing tags,
// comments, invisible characters) runs out of time within seconds, where
// the converter stops it, and the book is refused as too large.
struct EPUBLimits {
    qint64 fileBytes = qint64(512) * 1024 * 1024;
    qint64 documentBytes = qint64(32) * 1024 * 1024;
    qint64 readingBytes = ZipReadingLimit;  // every entry read counts
    qint64 bookBytes = ArticleFileLimit;    // the Markdown, in UTF-8
    qint64 markupBytes = qint64(64) * 1024 * 1024;
    std::chrono::milliseconds conversionTime = std::chrono::seconds(3);
    std::chrono::milliseconds conversionTimePerKB = std::chrono::milliseconds(100);
    std::chrono::milliseconds readingTime = std::chrono::minutes(10);
    // What no honest book's markup holds, weighed before anything is
    // converted, so a book crafted to hold the converter for minutes is
    // refused as too large at once, however busy the machine: elements
    // nested deeper than `markupDepth` in a chapter; elements without text
    // and comments in the book past `hollowNodes` and one for each
    // `textPerHollowNode` bytes of text it yields (an edition of verse
    // sets an empty anchor before every line); a chapter of more than
    // `looseElements` elements beyond one for each byte of text it yields;
    // a chapter whose elements stand deeper, on average, than
    // `averageDepth` (past `looseElements` of them).
    qint64 markupDepth = 256;
    qint64 hollowNodes = 100'000;
    qint64 textPerHollowNode = 8;
    qint64 looseElements = 100'000;
    qint64 averageDepth = 64;
};

// A book protected by copy protection: a rights or sinf file anywhere, or an
// encryption file that lists content documents (fonts alone lock nothing).
bool isLockedEPUB(const ZipArchive& archive);
// The same test on the encryption file's text.
bool listsEncryptedDocuments(const QString& encryption);

// What converting a chapter's HTML costs and yields at least.
struct MarkupWeight {
    // The fewest UTF-8 bytes of Markdown it can convert into: the non-blank
    // characters of its text, outside tags, comments and the elements the
    // converter drops. Whatever markup the conversion adds, its output is
    // never smaller.
    qint64 leastMarkdown = 0;
    // The elements the converter's parser builds: every start tag, those it
    // drops included.
    qint64 elements = 0;
    // Those of them without text or a picture or break inside: the converter
    // takes about four times as long over one of these as over one that
    // holds a word.
    qint64 blank = 0;
    // Comments, which the parser builds too, and build nothing that shows.
    qint64 comments = 0;
    // The most elements open at once, as the parser keeps them open: an
    // element without its closing tag stays open until an enclosing one
    // closes, or, for paragraphs, items and cells, the next one starts.
    qint64 deepest = 0;
    // The elements' depths added up, each as deep as the converter's tree
    // holds it: the converter reads every element's text through all the
    // elements inside it, so its work grows with this sum.
    qint64 nesting = 0;

    // The deepest the web engine's parser nests elements; deeper ones it
    // sets beside each other, while the open elements go on growing.
    static constexpr int ParserDepth = 512;

    bool operator==(const MarkupWeight&) const = default;
};
MarkupWeight weighMarkup(QByteArrayView html);
inline qint64 leastMarkdownBytes(QByteArrayView html)
{
    return weighMarkup(html).leastMarkdown;
}

QCoro::Task<Result<EPUBBook, EPUBError>> readEPUB(QString path, MarkdownConverter& converter,
                                                  EPUBLimits limits = {});

} // namespace quillmar
