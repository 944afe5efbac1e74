#pragma once

// Fetching an article's page again, rechecking a publication's short
// articles after signing in, and the repair of posts from X. Main thread.

#include "saving/extracted.h"
#include "saving/page_source.h"
#include "store/article.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar {

class Library;

// Replaces the article's text when the new reading has more than 40 words
// more; its pictures are kept again and its audio, if any, thrown away (and
// made again with `audioKeeping` "auto"). Answers whether the text changed.
QCoro::Task<bool> refetch(Library& library, QString id, PageSource& source = PageSource::shared());

// Fetches again, one after another, every article under 900 words whose
// address shares the host's sign-in key.
QCoro::Task<> recheckShortArticles(Library& library, std::optional<QString> host,
                                   PageSource& source = PageSource::shared());

// Reads a post from X again and keeps the new reading when it has at least
// four fifths of the old words and is not the reply form.
QCoro::Task<> repairXPost(Library& library, QString id, PageSource& source = PageSource::shared());

void applyRepairedPost(Article& article, const QString& body, int wordCount, const Extracted& record);

// Points the library's hooks at picture keeping, the post repair and audio
// making.
void connectSavingHooks(Library& library);

} // namespace quillmar
