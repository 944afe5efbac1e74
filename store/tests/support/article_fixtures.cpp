/*
 * Builds inputs for the store's tests: a fully filled article, the raw text of an article file,
 * and entries on disk, ordinary or irregular. The irregular ones work as a pair of calls:
 * putIrregular makes the entry and holdsIrregular later checks that it still stands, so both need
 * the same path, kind and limit. Nothing here removes what it creates, so the caller has to clear
 * the folder.
 */
#include "store/tests/support/article_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quillmar::testing {

Article fullArticle(const QString& id)
{
    Article article;
    article.id = id;
    article.title = QStringLiteral("On \"tides\" & the moon/sun \\ Über");
    article.url = QUrl(QStringLiteral("https://example.org/tides/2025?ref=feed"));
    article.site = QStringLiteral("The Coast Review");
    article.byline = QStringLiteral("Ada Lovelace");
    article.excerpt = QStringLiteral("Why the sea\trises\ntwice a day.");
    article.lang = QStringLiteral("en-GB");
    article.wordCount = 1234;
    article.savedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 15, 0), Qt::UTC);
    article.publishedAt = QDateTime(QDate(2025, 3, 6), QTime(22, 0, 5), Qt::UTC);
    article.readAt = QDateTime(QDate(2025, 3, 8), QTime(7, 30, 0), Qt::UTC);
    article.archivedAt = QDateTime(QDate(2025, 3, 9), QTime(0, 0, 0), Qt::UTC);
    article.progress = 0.5;
    article.place = QStringLiteral("12:0.250");
    article.via = QStringLiteral("follow");
    // One highlight carries its optional last value and the other has none, so both forms go
    // through a round trip.
    article.highlights = {{QStringLiteral("the moon/sun pulls"), 3, QStringLiteral("nice \"line\"")},
                          {QStringLiteral("twice"), 7, std::nullopt}};
    article.starred = true;
    article.tags = {QStringLiteral("oceans"), QStringLiteral("earth/moon")};
    article.extra = {QStringLiteral("source: kindle"), QStringLiteral("  indented: kept")};
    article.body = QStringLiteral("# Tides\n\nThe sea — **twice** a day.\n\n> Ebb and flow.");
    article.arrival = QStringLiteral("safari");
    return article;
}

QString articleFileText(const QStringList& headerLines, const QString& body)
{
    // An empty header list still leaves one empty line between the two marks, since the join adds
    // nothing but both line breaks stay.
    return QStringLiteral("---\n") + headerLines.join(u'\n') + QStringLiteral("\n---\n\n") + body + u'\n';
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* irregularName(Irregular kind)
{
    switch (kind) {
    case Irregular::Fifo:
        return "fifo";
    case Irregular::EndlessDevice:
        return "link to /dev/zero";
    case Irregular::Folder:
        return "folder";
    case Irregular::Oversized:
        return "oversized";
    }
    return "";
}

bool putIrregular(const QString& path, Irregular kind, qint64 limit, const QByteArray& head)
{
    switch (kind) {
    case Irregular::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Irregular::EndlessDevice:
        // The target comes first and the new link's name second; swapped, the call would try to
        // make a link at /dev/zero.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Irregular::Folder:
        return QDir().mkdir(path);
    case Irregular::Oversized: {
        QFile file(path);
        // The resize comes after the head is written and extends the file past it: with a limit of
        // 1000 and a head of 20 bytes, the file ends at 1001 bytes. The head must be no longer
        // than that, or it is cut.
        return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(limit + 1);
    }
    }
    return false;
}

bool holdsIrregular(const QString& path, Irregular kind, qint64 limit)
{
    struct stat status {};
    // lstat looks at the entry itself. With stat, the link would be followed to the device and the
    // S_ISLNK test below could not succeed.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    switch (kind) {
    case Irregular::Fifo:
        return S_ISFIFO(status.st_mode);
    case Irregular::EndlessDevice:
        return S_ISLNK(status.st_mode) && QFileInfo(path).symLinkTarget() == QStringLiteral("/dev/zero");
    case Irregular::Folder:
        return S_ISDIR(status.st_mode);
    case Irregular::Oversized:
        return S_ISREG(status.st_mode) && status.st_size == limit + 1;
    }
    return false;
}

} // namespace quillmar::testing
