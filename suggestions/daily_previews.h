#pragma once

// Previews of the daily shelf's suggestions: articles made from a suggested
// address without saving it, kept in the library's `previews` and in a cache
// folder outside the library, so a later run shows them without a fetch.
// Everything here runs on the main thread.

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

#include "platform/http.h"
#include "saving/page_source.h"
#include "store/article.h"

namespace quillmar {

class Library;

// "preview-" and the decimal FNV-1a 64 of the address's URL key: the same in
// every run, so an item finds its preview by id even when the page moved.
QString previewID(const QUrl& url);

// DailyReads in the user's cache folder.
QString previewCacheFolder();

// The preview of the address: the one under its stable id first, then the
// first whose own address has its URL key.
std::optional<Article> findPreview(const Library& library, const QUrl& url);

// The library's article or existing preview for the address, else a new
// preview made by the page extractor and cached. None when the extraction
// fails, and for an address that `allowed` refuses (by default: anything
// but a web address off this machine and its network).
QCoro::Task<std::optional<Article>> fetchPreview(Library& library, QUrl url,
                                                 PageSource& source = PageSource::shared(),
                                                 AddressTest allowed = {});

// Brings the previews of these addresses into the library from the cache,
// deletes cache files nobody wants any more (gone from the shelf, saved,
// unreadable), then fetches what is still missing one address at a time.
QCoro::Task<> loadPreviews(Library& library, QList<QUrl> addresses,
                           PageSource& source = PageSource::shared(), AddressTest allowed = {});

// Turns the preview with this id into a saved article and answers it; for an
// id that is no preview, the library's article with that id.
std::optional<Article> keepPreview(Library& library, const QString& id);

// Writes a preview into the cache folder; failures are silent.
void writePreviewFile(const Article& article);

// The shelf's keep: the item's preview saved and the item dropped. Answers
// the saved article, or none when the item has no preview yet.
std::optional<Article> keepDaily(Library& library, const QUrl& url);

// The reader's keep of the article it shows: a preview is saved and its
// shelf item dropped, matched by address or by the preview's id. Answers the
// saved article.
std::optional<Article> keepFromReader(Library& library, const QString& id);

// The address the shelf knows an article by: a preview under a shelf item's
// stable id stands for that item's address, so a moved page and its row
// agree. Otherwise the article's own.
QUrl shelfAddress(Library& library, const Article& article);

// Whether the shelf praised the article's address (see shelfAddress).
bool isPraised(Library& library, const Article& article);

// The preview preparation of a publish: loads the previews of these
// addresses, then lets the next publish prepare again. Not awaited.
void startPreparation(Library& library, QList<QUrl> addresses, PageSource& source = PageSource::shared());

} // namespace quillmar
