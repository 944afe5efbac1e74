#pragma once

#include "follows/feed_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QXmlStreamAttributes>

#include <optional>

#include <qcoro/qcorotask.h>

#include <qcoro/qcorotask.h>

namespace quillmar {

// Feeds larger than this are not read at all.
inline constexpr qsizetype MaxFeedBytes = 10 * 1024 * 1024;
// No list of feed items is longer than this.
inline constexpr int MaxFeedItems = 12;

// The body reader of every feed: RSS 2.0, RSS 1.0 (RDF) and Atom, in whatever
// encoding the document declares. Keeps the wanted items, newest first, at
// most twelve; nothing when none is left (or the body is over MaxFeedBytes).
// A document that breaks off keeps the items completed before the break.
std::optional<QList<FeedItem>> readFeedBody(const QByteArray& data, const QUrl& base);

// The same, read on a worker thread while the caller's thread (the main one,
// with the window) goes on: a feed near the size cap takes most of a second.
// The caller's thread needs an event loop.
QCoro::Task<std::optional<QList<FeedItem>>> readFeedBodyAside(QByteArray data, QUrl base);

// Audio, video, live pages and galleries are not articles.
bool isWantedFeedItem(const FeedItem& item);

// Newest first; undated items last; equal dates keep their order.
void sortFeedItems(QList<FeedItem>& items);

// Collects items while one feed document is read, event by event. Element
// names arrive as written, prefix included ("dc:date"), and are compared
// lower-cased. Inside an item, every element start and end empties the
// collected text, so an element with inner markup keeps only the characters
// after its last inner tag. One reader serves one document.
class FeedReader final {
public:
    explicit FeedReader(QUrl base);

    void startElement(QStringView name, const QXmlStreamAttributes& attributes);
    void characters(QStringView text);
    void endElement(QStringView name);

    // The completed items, in document order.
    const QList<FeedItem>& found() const { return m_found; }

private:
    void complete();

    const QUrl m_base;
    QList<FeedItem> m_found;
    bool m_inItem = false;
    QString m_text;
    QString m_title;
    QString m_link;
    QString m_date;
    QString m_summary;
};

namespace detail {

// Markup becomes spaces, character references are read once, runs of white
// space become one space; trimmed and cut to 300 characters. Linear in the
// text, whatever it holds.
QString cleanSummary(QStringView text);

// Every completed item of the document, in document order, unfiltered, and
// the XML reader's complaint when the document is not well-formed (empty
// when it is).
struct FeedDocument {
    QList<FeedItem> items;
    QString error;
};
FeedDocument readFeedDocument(const QByteArray& data, const QUrl& base);

} // namespace detail
} // namespace quillmar
