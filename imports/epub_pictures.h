#pragma once

// What the book reader does to each chapter: links inside the book resolved
// to archive paths, the chapter's pictures taken out of the archive and named,
// and, after conversion, one anchored level-2 heading per chapter.

#include "imports/zip_archive.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar {

struct EPUBPicture {
    QByteArray data;
    QString ext;  // lower case, one of the picture extensions below, else "jpg"

    bool operator==(const EPUBPicture&) const = default;
};

// The pictures of one book, by name ("quillmar-epub-<n>", numbered from 1 in
// the order met). Only grows.
struct EPUBPictures {
    QHash<QString, EPUBPicture> byName;
    qint64 bytes = 0;
};

// A book keeps at most this many pictures, of at most these sizes.
inline constexpr int EPUBPictureCountLimit = 5000;
inline constexpr qint64 EPUBPictureLimit = qint64(64) * 1024 * 1024;
inline constexpr qint64 EPUBPicturesTotalLimit = qint64(512) * 1024 * 1024;

// The archive path that `href` names from the folder `base` ("" or ending
// in "/"). "." and ".." are walked, never above the root; a fragment stays.
QString resolveEPUBPath(const QString& base, const QString& href);

// The chapter's HTML with each picture's source replaced by its picture name.
// A picture that is not taken (missing, 600 bytes or smaller, over a limit)
// gets an empty source, which the converter drops, so no archive path ever
// reaches an article; a web (http, https) source stays as written.
QString rewriteEPUBImages(const QString& html, const QString& folder, const ZipArchive& archive,
                          EPUBPictures& pictures, ZipBudget& budget);

struct AnchoredChapter {
    QString markdown;
    std::optional<QString> title;
};

// The chapter's first heading becomes `<h2 id="anchor">`, the others move
// under it; a chapter without headings gets one from `contentsTitle`.
AnchoredChapter anchorChapterHeadings(const QString& markdown, const QString& anchor,
                                      const std::optional<QString>& contentsTitle);

// The picture extension kept in file names: the path's own, lower-cased,
// when it is a picture's; else "jpg".
QString pictureExtension(const QString& path);

namespace detail {

// The picture sources of a chapter: the matches, in order, of
//   (<img[^>]*\ssrc=["'])([^"']+)(["'])
// (case-insensitive, Unicode spaces), found in one linear pass. A crafted
// chapter of unclosed tags made the regular expression take most of a second
// per 16 MB.
struct PictureSource {
    qsizetype start = 0;       // of "<img"
    qsizetype sourceStart = 0; // group 2
    qsizetype sourceEnd = 0;   // one past group 2; the closing quote stands here
};
QList<PictureSource> pictureSources(QStringView html);

// The SVG covers of a chapter, a picture wrapped in its own drawing: the
// matches, in order, of
//   <svg[^>]*>\s*<image[^>]*(?:xlink:)?href=["']([^"']+)["'][^>]*/?>\s*(?:</image>\s*)?</svg>
// (case-insensitive, Unicode spaces), found in one linear pass: the regular
// expression took a quarter to half a second on a crafted 16 MB chapter.
struct SVGPicture {
    qsizetype start = 0;       // of "<svg"
    qsizetype end = 0;         // one past "</svg>"
    qsizetype sourceStart = 0; // group 1
    qsizetype sourceEnd = 0;
};
QList<SVGPicture> svgPictures(QStringView html);

// A character the regular expressions' \s takes with Unicode properties.
bool isPatternSpace(QChar c);

} // namespace detail

} // namespace quillmar
