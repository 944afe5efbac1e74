#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// One item of a feed. Lists of them run newest first, undated last, at most
// twelve long. Lists identify an item by its address; equality takes all four
// fields.
struct FeedItem {
    QString title;                  // trimmed, never empty
    QUrl url;                       // absolute http or https address
    std::optional<QDateTime> date;  // when the feed gave a readable date
    QString summary;                // cleaned text, at most 300 characters

    bool operator==(const FeedItem&) const = default;
};

inline size_t qHash(const FeedItem& item, size_t seed = 0)
{
    return qHashMulti(seed, item.title, item.url, item.date.value_or(QDateTime()), item.summary);
}

} // namespace quillmar
