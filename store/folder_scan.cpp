#include "store/folder_scan.h"

#include "platform/files.h"
#include "store/article_file.h"
#include "store/cloud_drive.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

namespace quillmar {
namespace {

const QLatin1StringView kArticleSuffix(".md");
const QLatin1StringView kPlaceholderSuffix(".md.icloud");
const QLatin1StringView kCloudSuffix(".icloud");

// The names in a folder, in the order the file system lists them. Read with
// readdir directly: the scan needs nothing but names here, and one stat per
// article file later.
bool listNames(const QString& folder, QStringList* names)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        *names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return true;
}

struct FileStamp {
    QDateTime changed;
    qint64 size = -1;
};

FileStamp stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {distantPast(), -1};
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return {QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), qint64(info.st_size)};
}

bool isArticleName(const QString& name)
{
    return name.endsWith(kArticleSuffix) && !name.startsWith(u'.');
}

} // namespace

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

FolderScan scanLibraryFolder(const QString& folder, const LibraryReadCache& cache)
{
    FolderScan scan;
    QStringList names;
    if (!listNames(folder, &names)) {
        scan.listed = false;
        return scan;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';

    QSet<QString> articleNames;
    for (const QString& name : std::as_const(names)) {
        if (isArticleName(name))
            articleNames.insert(name);
    }

    // Placeholders of files not downloaded yet. One whose file is already
    // listed beside it would be a second article with the same id.
    for (const QString& name : std::as_const(names)) {
        if (!name.startsWith(u'.') || !name.endsWith(kPlaceholderSuffix))
            continue;
        startDownloadingCloudItem(prefix + name);
        const QString id = name.mid(1, name.size() - 1 - kPlaceholderSuffix.size());
        if (!articleNames.contains(id + kArticleSuffix))
            scan.articles << placeholderArticle(id);
    }

    // Kept pictures and original files: only brought down, never listed.
    QStringList originals;
    if (listNames(prefix + QLatin1StringView("Originals"), &originals)) {
        for (const QString& name : std::as_const(originals)) {
            if (name.startsWith(u'.') && name.endsWith(kCloudSuffix))
                startDownloadingCloudItem(prefix + QLatin1StringView("Originals/") + name);
        }
    }

    scan.cache.reserve(articleNames.size());
    for (const QString& name : std::as_const(names)) {
        if (!isArticleName(name))
            continue;
        const QString path = prefix + name;
        FileStamp stamp = stampOf(path);
        if (auto cached = cache.constFind(name);
            cached != cache.constEnd() && cached->changed == stamp.changed && cached->size == stamp.size) {
            scan.articles << cached->article;
            scan.cache.insert(name, *cached);
            continue;
        }
        // A file that is not valid UTF-8 is skipped, never read lossily: a
        // later write of the lossy copy would corrupt it.
        QString text;
        if (!readUtf8File(path, &text))
            continue;
        std::optional<Article> article = readArticleFile(text, name.chopped(kArticleSuffix.size()));
        if (!article)
            continue;
        scan.articles << *article;
        scan.cache.insert(name, LibraryRead{std::move(stamp.changed), stamp.size, std::move(*article)});
    }
    return scan;
}

} // namespace quillmar
