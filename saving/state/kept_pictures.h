#pragma once

// Kept pictures: a saved article's web pictures copied beside it as
// `Originals/<id>-i<n>.jpg` (JPEG, at most 1600 px on a side) and linked from
// its body as
//   ![alt](quillmar-file:Originals/<id>-i<n>.jpg "<web address>")
// so that the web link can be put back later.
//
// Nothing here knows the Library: functions take an article (a copy) and the
// library folder and answer bodies. Whoever owns the article list applies the
// answer on the main thread, through `keptPicturesResult`, so that an older
// body never comes back over a newer one.

#include "store/article.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quillmar {

// Limits of one keeping run.
inline constexpr int kPictureTimeoutMs = 20000;
inline constexpr qint64 kPictureMaxBytes = 20000000;
inline constexpr int kPicturesPerRun = 24;
inline constexpr int kPictureMaxSide = 1600;
inline constexpr int kPictureMinSide = 80;
inline constexpr int kPictureJpegQuality = 82;

// A web picture link: group 1 is the picture's address (http or https, lower
// case). Other links (library files, relative paths, data:) never match.
const QRegularExpression& remotePicturePattern();
// A kept picture link: 1 the alternative text, 2 the file name under
// Originals, 3 the picture's web address.
const QRegularExpression& keptPicturePattern();

bool hasRemotePictures(const QString& body);

// "<id>-i<n>.jpg"
QString keptPictureFileName(const QString& id, int number);

// GET with a 20 s deadline and `Accept: image/*`; nothing for a failure, a
// status outside 200-299, an empty body or one over 20,000,000 bytes. Runs on
// the calling thread's event loop.
QCoro::Task<std::optional<QByteArray>> fetchPicture(QUrl address);

// The stored form of a picture: orientation applied, at most 1600 px on its
// largest side, transparent parts on white, JPEG at quality 0.82. Nothing when
// the bytes do not decode or either side is under 80 px. Any thread.
std::optional<QByteArray> jpegThumbnail(const QByteArray& bytes);

// Downloads (one at a time, at most 24 per run) and stores the pictures the
// article's body links on the web, and answers the rewritten body, or nothing
// when no picture was kept. Works on the copy it is given; conversion and
// file writes happen on a worker thread, downloads on the calling thread's
// event loop without blocking it. Never writes over a picture file the body
// already links. Start it on the main thread: a later run of the same article
// supersedes this one, which then stops and answers nothing.
QCoro::Task<std::optional<QString>> keepPictures(Article article, QString folder);

// Deletes the kept picture files the body links and answers the body with
// the web links put back (without a title), or nothing when it links none.
std::optional<QString> restorePictureLinks(const Article& article, const QString& folder);

// Removes every `<id>-i<n>.jpg` of this article from Originals (and nothing
// of an article whose id merely begins with this one).
void deleteKeptPictures(const QString& id, const QString& folder);

// Whether keeping is worth starting for an article: not arriving, a web
// address, and web picture links in its body.
bool wantsKeptPictures(const Article& article);

// What a finished run changes, decided on the main thread: `current` is the
// article of that id in the list now (nothing when it is gone), `started` the
// copy the run worked on, `keptBody` its answer. Answers the article to hand
// to Library::add, or nothing to drop the result: when the article is gone or
// its body changed while the pictures were being kept (the files written stay
// in Originals). An arriving article is answered unchanged.
std::optional<Article> keptPicturesResult(const std::optional<Article>& current,
                                          const Article& started,
                                          const QString& keptBody);

// Called on the main thread when a run answered a body.
using ApplyKeptPictures = std::function<void(const Article& started, const QString& keptBody)>;

// Starts one article's run in the background and returns at once; `apply` is
// called on the calling (main) thread when the run answered a body.
void startKeepingPicturesOf(Article article, QString folder, ApplyKeptPictures apply);

// Runs the articles one after another, each applied before the next begins
// (the picture repair at start). Completes when all are done.
QCoro::Task<> keepPicturesInTurn(QList<Article> articles, QString folder, ApplyKeptPictures apply);

} // namespace quillmar
