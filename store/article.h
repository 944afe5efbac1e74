#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillmar {

// One highlighted passage. `n` is the reader page's own number for it, stored
// and handed back unchanged.
struct Highlight {
    QString t;
    int n = 0;
    std::optional<QString> note;

    bool operator==(const Highlight&) const = default;
};

size_t qHash(const Highlight& highlight, size_t seed = 0);

// One saved article. Articles are values: they change only through a Library
// operation, which writes the file and replaces the element in the list.
// Two articles are the same article when their ids match, whatever else they
// hold; whether anything changed is answered by headerDiffers, never by ==.
struct Article {
    QString id;
    QString title;
    QUrl url;
    // The address as the article file wrote it; empty for an article made
    // here. QUrl lower-cases hosts, and the publication's name shows the
    // host in its own letter case. Counts only while it still reads as `url`.
    QString urlText;
    std::optional<QString> site;
    std::optional<QString> byline;
    QString excerpt;
    std::optional<QString> lang;
    int wordCount = 0;
    QDateTime savedAt;
    std::optional<QDateTime> publishedAt;
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> archivedAt;
    double progress = 0;
    std::optional<QString> place;
    std::optional<QString> via;
    QList<Highlight> highlights;
    bool starred = false;
    QStringList tags;
    QStringList extra;
    QString body;
    bool arriving = false;
    std::optional<QString> arrival;

    bool operator==(const Article& other) const { return id == other.id; }

    bool isRead() const { return readAt.has_value(); }
    bool isArchived() const { return archivedAt.has_value(); }

    // Reading figures at the user's reading speed (`wordsPerMinute`).
    int readingMinutes() const;
    std::optional<int> minutesLeft() const;
    // The same at a given speed in words per minute.
    int readingMinutes(double wordsPerMinute) const;
    std::optional<int> minutesLeft(double wordsPerMinute) const;

    // The user's reading speed: the `wordsPerMinute` setting, or 230 when it is
    // below 80 or unset.
    static double readingSpeed();
    static double readingSpeed(double setting);

    // True when any field but the id differs (the reload's change test).
    static bool headerDiffers(const Article& a, const Article& b);
};

inline size_t qHash(const Article& article, size_t seed = 0)
{
    return qHash(article.id, seed);
}

// The key under which two addresses count as the same article.
QString articleURLKey(const QUrl& url);

// 1 to 60 characters from a-z, 0-9 and "-"; "article" when nothing is left.
QString titleSlug(const QString& title);

// Whitespace-separated words, plus two thirds of the CJK characters.
int countWords(QStringView text);
// The same count over UTF-8 bytes, for a page that never becomes a QString.
int countWordsUtf8(QByteArrayView text);

// A tag in its stored form, or none when nothing is left.
std::optional<QString> normalizeTag(const QString& text);

} // namespace quillmar
