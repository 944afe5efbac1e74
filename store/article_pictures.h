#pragma once

// An article's pictures in the library folder's Originals, and the links its
// body makes to them. Originals holds the files of every article: kept web
// pictures, the imported notes', books' and PDFs' originals and their
// pictures. So every rule here that removes files removes only names that
// belong to the one id it is given.
//
// A kept web picture is `Originals/<id>-i<n>.jpg`, linked as
//   ![alt](quillmar-file:Originals/<id>-i<n>.jpg "<web address>")
// so that the web link can be put back. Saving fetches, decodes and stores
// the pictures (saving/kept_pictures.h); the names and links are decided here.

#include "store/article.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// "<folder>/Originals"
QString originalsFolder(const QString& folder);

// A web picture link: group 1 is the picture's address (http or https, lower
// case). Other links (library files, relative paths, data:) never match.
const QRegularExpression& remotePicturePattern();
// A kept picture link: 1 the alternative text, 2 the file name under
// Originals, 3 the picture's web address.
const QRegularExpression& keptPicturePattern();

bool hasRemotePictures(const QString& body);
// True when the body links a kept picture (keptPicturePattern).
bool hasKeptPictures(const QString& body);

// Whether keeping is worth starting for an article: not arriving, a web
// address, and web picture links in its body.
bool wantsKeptPictures(const Article& article);

// "<id>-i<n>.jpg"
QString keptPictureFileName(const QString& id, int number);

// What replaces a web picture's address (and any title of the link's own)
// once the picture is kept: `quillmar-file:Originals/<name> "<address>"`.
QString keptPictureTarget(const QString& fileName, const QUrl& address);

// Chooses the file names of one keeping run: a link's position when its name
// is free, else a number past the run and past every kept picture the body
// links, so a later run over a body that still links kept pictures never
// writes over one of them.
class KeptPictureNames {
public:
    KeptPictureNames(const QString& id, const QString& body, int runLength);
    QString take(int position);

private:
    QString m_id;
    QSet<QString> m_taken;
    int m_spare = 1;
};

// Gives every kept link of the body its web address back (without a title)
// and removes the files among them that are this article's own kept
// pictures; a link to anything else in Originals (another article's picture,
// an imported original) loses its link but never its file. Nothing when the
// body links no kept picture.
std::optional<QString> restorePictureLinks(const Article& article, const QString& folder);

// Removes every `<id>-i<n>.jpg` of this article from Originals (and nothing
// of an article whose id merely begins with this one).
void deleteKeptPictures(const QString& id, const QString& folder);

// Removes the pictures an import made for this article: a note's
// `<id>-n<k>.<ext>`, a book's `<id>-e<n>.<ext>` and a PDF's `<id>-p<n>.jpg`;
// never an original, nor the files of an article whose id merely begins
// with this one followed by "-n", "-e" or "-p".
void deleteImportedPictures(const QString& id, const QString& folder);

// Both removals above for many articles, with Originals listed once: the kept
// pictures of every article of `keptOf`, the imported pictures of those of
// `importedOf`. Touches only files, so it runs on any thread.
void deletePicturesOf(const QSet<QString>& keptOf, const QSet<QString>& importedOf, const QString& folder);

// What a finished keeping run changes, decided on the main thread: `current`
// is the article of that id in the list now (nothing when it is gone),
// `started` the copy the run worked on, `keptBody` its answer. Answers the
// article to hand to Library::add, or nothing to drop the result: when the
// article is gone or its body changed while the pictures were being kept
// (the files written stay in Originals). An arriving article is answered
// unchanged.
std::optional<Article> keptPicturesResult(const std::optional<Article>& current,
                                          const Article& started,
                                          const QString& keptBody);

} // namespace quillmar
