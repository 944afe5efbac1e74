#pragma once

// Keeping a saved article's web pictures: fetching them, storing each as a
// JPEG file of at most 1600 px on a side under Originals, and rewriting the
// body's links to the copies. The names of the files and the form of the
// links are the store's (store/article_pictures.h), as are giving the web
// links back and removing an article's pictures.
//
// Nothing here holds the Library: functions take an article (a copy) and the
// library folder and answer bodies. The library applies an answer on the
// main thread (`keptPicturesResult`), so that an older body never comes back
// over a newer one.

#include "platform/http.h"
#include "store/article.h"
#include "store/library.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar {

// Limits of one keeping run.
inline constexpr int kPictureTimeoutMs = 20000;
inline constexpr qint64 kPictureMaxBytes = 20000000;
inline constexpr int kPicturesPerRun = 24;
inline constexpr int kPictureMaxSide = 1600;
inline constexpr int kPictureMinSide = 80;
inline constexpr int kPictureJpegQuality = 82;

// GET with a 20 s deadline and `Accept: image/*`; nothing for a failure, a
// status outside 200-299, an empty body or one over 20,000,000 bytes, or an
// address (first or redirected) that `allowed` refuses. Runs on the calling
// thread's event loop.
QCoro::Task<std::optional<QByteArray>> fetchPicture(QUrl address, AddressTest allowed = {});

// The stored form of a picture: orientation applied, at most 1600 px on its
// largest side, transparent parts on white, JPEG at quality 0.82. Nothing when
// the bytes do not decode or either side is under 80 px. Any thread.
std::optional<QByteArray> jpegThumbnail(const QByteArray& bytes);

// Downloads (one at a time, at most 24 per run) and stores the pictures the
// article's body links on the web, and answers the rewritten body, or nothing
// when no picture was kept. Addresses of this machine or its network, first
// or redirected, are fetched only from the article's own origin. Works on the copy it is given; conversion and
// file writes happen on a worker thread, downloads on the calling thread's
// event loop without blocking it. Never writes over a picture file the body
// already links. Start it on the main thread: a later run of the same article
// supersedes this one, which then stops and answers nothing.
QCoro::Task<std::optional<QString>> keepPictures(Article article, QString folder);

// Runs the articles one after another, each answer handed to `apply` on the
// calling (main) thread before the next begins. Completes when all are done.
QCoro::Task<> keepPicturesInTurn(QList<Article> articles, QString folder, Library::KeptBody apply);

// Points the library's picture keeping (hooks().keepPictures) at the runs here.
void connectPictureKeeping(Library& library);

} // namespace quillmar
