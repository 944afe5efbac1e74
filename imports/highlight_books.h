#pragma once

// Highlight exports into the library: the books of a Kindle or Libby export,
// each kept as one archived, read article whose highlights are its passages.
// Importing an export again updates the same articles.

#include "imports/libby_books.h"
#include "store/article.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace quillmar {

class Library;

// The books of a Libby (json, csv) or Kindle (txt, html, htm) export; none for
// any other file, or one that is no export. Reads the file; no library.
std::optional<QList<LibbyBook>> highlightBooks(const QString& path);

// The book article's body (passages by chapter) and highlights, carrying the
// user's notes and own highlights over from `existing`.
std::pair<QString, QList<Highlight>> passagesByChapter(const LibbyBook& book, const QList<Highlight>& existing);

// A quote as a Markdown paragraph that shows the quote as written.
QString escapeBookMarkdown(const QString& text);

// Adds the book's article, or updates the one an earlier import made: the
// article as written and how many highlights this import added.
struct BookAdded {
    Article article;
    int added = 0;
};
BookAdded addBook(Library& library, const LibbyBook& book);

// What the window says once the books are in.
QString highlightImportMessage(const QList<BookAdded>& added);

} // namespace quillmar
