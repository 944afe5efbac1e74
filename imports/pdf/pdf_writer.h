#pragma once

// The PDF's lines written as Markdown blocks: paragraphs, headings from
// large type, numbered or bold sub-headings, list items, pull quotations
// with their attributions, contents entries and figures.

#include "imports/pdf/pdf_line.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar::PDFImport {

// A contents entry block: this mark, then the entry's text. Entries are
// turned into links (or dropped) before the Markdown is finished.
inline const QString kContentsEntryMark = QStringLiteral("\u0001toc:");

class WordList;

struct WriterInputs {
    double bodySize = 0;         // points; 0 when the document has none
    double fullLineLength = 57.6; // characters
    std::optional<QString> title;
    // The language's words, which tell a word hyphenated at a line's end
    // from a compound; without them a broken word is joined.
    const WordList* words = nullptr;
};

QStringList writeMarkdownBlocks(const Pages& pages, const WriterInputs& inputs);

// "<" as "&lt;", "*" as "\*", and a leading "#", ">" or "+" escaped.
QString escapePDFMarkdown(const QString& text);
// A heading's text in a block: only "<" is escaped, so it is not read as a tag.
QString escapeHeading(const QString& text);
// The heading's own text back from its block form.
QString unescapeHeading(const QString& text);

// Contents pages end their lines in page numbers. These two answer exactly
// as the patterns "[.·…]{3,}\s*\d{1,4}$|\s\d{1,4}$" (does the line end in a
// page number) and "[\s.·…]{2,}\d{1,4}$|\s+\d{1,4}$" (the text without it),
// with one backward scan: the patterns took seconds on a long run of dots.
bool endsInPageNumber(QStringView text);
QString withoutPageNumber(const QString& text);

bool isContentsHeading(const QString& text);

} // namespace quillmar::PDFImport
