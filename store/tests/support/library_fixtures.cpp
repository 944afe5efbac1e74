/*
 * Gives tests small articles and a temporary library folder to keep them in. An article goes
 * through put, which turns it into file text and hands the UTF-8 bytes to putBytes; fileArticle
 * takes the way back through bytes and the file reader. Settings are shared by the whole process,
 * so LibraryFolder resets them both when it is made and when it goes.
 */
#include "store/tests/support/library_fixtures.h"

#include "platform/defaults.h"
#include "store/article_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmar::testing {

Article plainArticle(const QString& id, const QDateTime& savedAt, const QString& title)
{
    Article article;
    article.id = id;
    article.title = title;
    article.url = QUrl(QStringLiteral("https://example.org/") + id);
    article.savedAt = savedAt;
    article.body = QStringLiteral("Some words.");
    return article;
}

QDateTime onMayDay(int hour, int minute)
{
    // Adding seconds lets the hour run past the day, which QTime would reject: 25 hours and 30
    // minutes are 91800 seconds, or 01:30 on 2 May.
    return QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC).addSecs(hour * 3600 + minute * 60);
}

QStringList idsOf(const QList<Article>& articles)
{
    QStringList ids;
    for (const Article& article : articles)
        ids << article.id;
    return ids;
}

LibraryFolder::LibraryFolder()
{
    Defaults::shared().resetForTesting();
}

LibraryFolder::~LibraryFolder()
{
    Defaults::shared().resetForTesting();
}

void LibraryFolder::put(const Article& article) const
{
    putBytes(article.id + QStringLiteral(".md"), writeArticleFile(article).toUtf8());
}

void LibraryFolder::putBytes(const QString& name, const QByteArray& bytes) const
{
    const QString path = file(name);
    // A name may include subfolders, which are made here first because opening a file doesn't
    // create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
}

QByteArray LibraryFolder::bytes(const QString& name) const
{
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

std::optional<Article> fileArticle(const LibraryFolder& folder, const QString& id)
{
    return readArticleFile(QString::fromUtf8(folder.bytes(id + QStringLiteral(".md"))), id);
}

bool LibraryFolder::has(const QString& name) const
{
    return QFileInfo::exists(file(name));
}

std::unique_ptr<Library> LibraryFolder::open() const
{
    // The caller owns the Library, but the directory is deleted with this LibraryFolder, so the
    // folder should outlive it.
    return std::make_unique<Library>(path());
}

} // namespace quillmar::testing
