#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// A book with its highlighted passages, whichever service exported it. The
// library keeps each one as a single archived article.
struct LibbyBook {
    struct Passage {
        QString quote;
        QString chapter;
        double percent = 0;
        std::optional<QString> note;
        std::optional<QDateTime> date;
        bool operator==(const Passage&) const = default;
    };
    QString title;
    std::optional<QString> author;
    QUrl url;
    QList<Passage> passages;
    QString site;
    bool operator==(const LibbyBook&) const = default;
};

// The hosts a book link is built on. Both Libby hosts end with the Libby
// domain, and the store host holds the store's name followed by a dot, so
// the library can tell a book's article by its address.
inline constexpr char16_t kKindleStoreHost[] = u"www.amazon.com";
inline constexpr char16_t kLibbyShareHost[] = u"share.libbyapp.com";
inline constexpr char16_t kLibbyAppHost[] = u"libbyapp.com";

// The store's search for the title (and author). Words are escaped down to
// the unreserved characters, so "&", "=" and "+" in a title stay words.
QUrl kindleBookLink(const QString& title, const std::optional<QString>& author);
// The share link of a Libby title, or Libby's search for the title.
QUrl libbyBookLink(const QString& title, const std::optional<QString>& titleId);

// The reading-journey JSON export; none when the data is not one or holds
// no usable passage.
std::optional<LibbyBook> libbyBookFromJSON(const QByteArray& data);
// A CSV table of highlights, columns found by their header names.
// `fileName` is the export's name without its extension.
std::optional<LibbyBook> libbyBookFromText(const QString& text, const QString& fileName);
// A title made from an export's file name ("libby-highlights-dune_messiah").
QString cleanLibbyTitle(const QString& fileName);

} // namespace quillmar
