#pragma once

// An EPUB book brought into the library as one article: the book's text is
// the body, the file is copied into Originals as the article's source, and the
// book's pictures are written beside it. Main thread only.

#include "imports/epub_book.h"
#include "store/article.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar {

class Library;

// The user's text for a reading that failed.
QString epubErrorText(EPUBError error);

// The excerpt of a book without a description: the first paragraph of
// prose (141 characters or more, with a sentence break), backslashes
// removed, cut to 180 characters; else the empty text.
QString bookExcerpt(const std::optional<QString>& description, const QString& body);

// Writes each picture of the book into `originals` as `<id>-e<n>.<ext>`,
// never over an existing file, and answers the Markdown with the references
// of the pictures written pointed at their files; a picture not written keeps
// its bare name. Any thread.
QString placeBookPictures(const QString& markdown, const QHash<QString, EPUBPicture>& pictures, const QString& id,
                          const QString& originals);

// Shows a pending row while the book is read; a failure leaves the row with
// its text and answers nothing. Several imports may run at once.
QCoro::Task<std::optional<Article>> importEPUB(Library& library, QString path, MarkdownConverter& converter,
                                               EPUBLimits limits = {});

} // namespace quillmar
