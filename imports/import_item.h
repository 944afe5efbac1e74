#pragma once

// One link to import, as the link-list readers find it and as the import
// queue keeps it in import.json.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

struct ImportItem {
    QUrl url;
    // Given to the article when its own title is empty or only its host.
    std::optional<QString> title;
    // When the link was saved in the other service: the article's saved date.
    std::optional<QDateTime> date;
    bool archived = false;
    bool starred = false;

    bool operator==(const ImportItem&) const = default;
};

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the origin of the
// dates of import.json and of property lists.
inline constexpr qint64 kReferenceDateOffset = 978307200;

// A time in seconds since 1970-01-01 UTC as a date; none when it is not a
// finite number within the years 1 to 9999.
std::optional<QDateTime> dateFromUnixSeconds(double seconds);

// import.json: a JSON array of {"url", "title"?, "date"?, "archived",
// "starred"}, dates in fractional seconds since 2001-01-01 UTC.
QByteArray importItemsJSON(const QList<ImportItem>& items);
// None when the text is not such an array, or any element lacks "url",
// "archived" or "starred" or holds a value of the wrong kind: the whole queue
// is then unreadable, never half read.
std::optional<QList<ImportItem>> decodeImportItems(const QByteArray& json);

} // namespace quillmar
