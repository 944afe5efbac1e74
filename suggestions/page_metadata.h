#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillmar {

// What the head of a page says about it: enough to judge a link the user has
// never opened.
struct PageMetadata {
    QString title;       // trimmed; empty only when the page's title was blank
    QString description; // empty when the page gives none
    QString siteName;    // the publication's own name, empty when absent
    std::optional<QDateTime> published;

    bool operator==(const PageMetadata&) const = default;
};

// The page's metadata from its bytes (only the first 400,000 count), or none
// when the page has no title.
std::optional<PageMetadata> parsePageMetadata(const QByteArray& data);
// The same over text already decoded.
std::optional<PageMetadata> parsePageMetadataText(const QString& html);

// The content of the first meta tag (property= or name=) that names one of
// `keys`, tried in order, decoded; empty when none does. A dot in a key
// stands for any character.
QString metaContent(const QStringList& keys, const QString& html);

// The handful of entities page heads carry; apostrophes come out typographic.
QString decodeHTMLEntities(QString text);

// Results calls, filings, short podcast titles, press rooms, announcements
// and product marketing.
bool looksLikeJunk(const QString& title, const QString& summary, const QString& site);
// A path long enough and shaped like a story rather than a tag page, a shop,
// a profile or a file.
bool looksLikeArticleURL(const QUrl& url);
// The Markdown around a link as plain readable text.
QString snippetText(const QString& text);
// A year and month in the path that lie more than 120 days before `now`.
bool urlDateTooOld(const QUrl& url, const QDateTime& now);
// `host` is an entry of `list` or a sub-domain of one (exact comparison).
bool hostMatchesList(const QString& host, const QStringList& list);

// Reads the head of the page at `url` (8 s) and parses it; none when the page
// gives nothing.
QCoro::Task<std::optional<PageMetadata>> fetchPageMetadata(QUrl url);

} // namespace quillmar
