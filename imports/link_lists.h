#pragma once

// Readers of link lists: Safari's Reading List, CSV exports of read-later
// services, bookmarks HTML and any text holding web links. Each is a pure
// function of a file's bytes or text: nothing here touches the library or
// the network, and duplicates stay (the import queue drops them). Only http
// and https links are kept, whatever the format allows.

#include "imports/import_item.h"
#include "platform/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace quillmar {

// The most of a list file that is read; a larger one is refused.
inline constexpr qint64 kLinkListFileLimit = qint64(64) * 1024 * 1024;

struct ImportReadError {
    enum class Code { Unreadable, TooLarge } code = Code::Unreadable;
    QString text;
};

enum class LinkReader { Plist, CSV, HTML, Plain };
QString linkReaderName(LinkReader reader); // "plist", "csv", "html", "plain"

struct LinkList {
    LinkReader reader = LinkReader::Plain;
    QList<ImportItem> items;
};

// The links of a chosen file. Fails only when the file cannot be read (not a
// regular file, unreadable, or over kLinkListFileLimit); every other problem
// gives an empty list.
[[nodiscard]] Result<QList<ImportItem>, ImportReadError> importItems(const QUrl& file);
// The same, saying which reader took the file.
[[nodiscard]] Result<LinkList, ImportReadError> readLinkListFile(const QString& path);
// Chooses the reader by the extension (lower case, no dot) and the text's
// opening, then reads.
LinkList readLinkList(const QByteArray& bytes, const QString& extension);

// The bytes as UTF-8 without a leading byte-order mark, or as ISO Latin 1
// when they are not UTF-8.
QString decodeListText(const QByteArray& bytes);

// An address written in a list, kept only when it parses strictly and its
// scheme, as written, is "http" or "https".
std::optional<QUrl> listWebLink(QStringView text);

// ---- CSV ----
QList<ImportItem> csvLinkItems(const QString& text);
// Rows of cells; quoted cells may hold commas, line ends and doubled quotes;
// rows whose cells are all empty are dropped. Cells are not trimmed.
QList<QStringList> csvRows(QStringView text);
// A plain decimal number of seconds (milliseconds above 1e11) since 1970,
// an ISO 8601 date-time with a zone, or one of a few local forms. Day and
// month may be written with one digit ("3/4/2024"), and the day comes first
// when both readings fit.
std::optional<QDateTime> parseLooseDate(QStringView text);

// ---- Bookmarks HTML and plain text ----
QList<ImportItem> bookmarkHTMLItems(const QString& text);
QString decodeTitleEntities(const QString& title);
QList<ImportItem> plainLinkItems(const QString& text);

namespace detail {

// One heading or anchor of a bookmarks file: the matches of
//   <h[1-6][^>]*>([^<]*)</h[1-6]>|<a\s[^>]*href=["']([^"']+)["'][^>]*>([^<]*)</a>
// (case-insensitive), found in one linear pass.
struct BookmarkMatch {
    qsizetype start = 0;
    qsizetype end = 0; // one past the match
    bool heading = false;
    QStringView headingText; // group 1
    QStringView address;     // group 2
    QStringView anchorText;  // group 3
};
QList<BookmarkMatch> bookmarkMatches(QStringView text);

} // namespace detail

} // namespace quillmar
