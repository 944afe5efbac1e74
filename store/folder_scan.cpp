#include "store/folder_scan.h"

#include "platform/files.h"
#include "store/article_file.h"
#include "store/cloud_drive.h"

#include <QFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {
namespace {

const QLatin1StringView kArticleSuffix(".md");
const QLatin1StringView kPlaceholderSuffix(".md.icloud");
const QLatin1StringView kCloudSuffix(".icloud");

// An open folder, listed with readdir and stat-ed relative to its own
// descriptor, so each file costs one short lookup rather than a whole path.
class Folder final {
public:
    explicit Folder(const QString& path) : m_dir(::opendir(QFile::encodeName(path).constData())) {}
    ~Folder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isOpen() const { return m_dir != nullptr; }

    // The names in the order the file system lists them, each also as the
    // file system's own bytes for stamp().
    void list(QStringList* names, QList<QByteArray>* rawNames)
    {
        while (const dirent* entry = ::readdir(m_dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            *names << QFile::decodeName(name);
            if (rawNames)
                *rawNames << QByteArray(name);
        }
    }

    // The modification date and size of one entry, following links; the
    // distant past and -1 when they cannot be read.
    void stamp(const QByteArray& rawName, QDateTime* changed, qint64* size) const
    {
        struct stat info {};
        if (::fstatat(::dirfd(m_dir), rawName.constData(), &info, 0) != 0) {
            *changed = distantPast();
            *size = -1;
            return;
        }
        const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        *changed = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        *size = qint64(info.st_size);
    }

private:
    DIR* m_dir;
};

bool isArticleName(const QString& name)
{
    return name.endsWith(kArticleSuffix) && !name.startsWith(u'.');
}

// One article file the cache could not answer for.
struct FileToRead {
    QString name;
    LibraryRead read; // the stamp, and the article once read
    bool found = false;
};

void readOne(const QString& prefix, FileToRead& file)
{
    // A file that is not valid UTF-8 is skipped, never read lossily: a later
    // write of the lossy copy would corrupt it.
    QString text;
    if (!readUtf8File(prefix + file.name, &text))
        return;
    std::optional<Article> article = readArticleFile(std::move(text), file.name.chopped(kArticleSuffix.size()));
    if (!article)
        return;
    file.read.article = std::move(*article);
    file.found = true;
}

// Reading and decoding the files is nearly all of a scan, and each file
// stands alone: a large library is read by several threads at once, each
// taking the next file not yet taken. A thread is worth starting only for a
// good number of files; a few edited files are read where the scan runs.
void readAll(const QString& prefix, std::vector<FileToRead>& files)
{
    constexpr size_t kFilesPerThread = 256;
    constexpr int kMostThreads = 8;
    const int threads = int(std::min<size_t>(size_t(std::clamp(QThread::idealThreadCount(), 1, kMostThreads)),
                                             files.size() / kFilesPerThread));
    if (threads <= 1) {
        for (FileToRead& file : files)
            readOne(prefix, file);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < files.size();
             i = next.fetch_add(1, std::memory_order_relaxed))
            readOne(prefix, files[i]);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
}

} // namespace

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

FolderScan scanLibraryFolder(const QString& folderPath, const LibraryReadCache& cache)
{
    FolderScan scan;
    Folder folder(folderPath);
    if (!folder.isOpen()) {
        scan.listed = false;
        return scan;
    }
    QStringList names;
    QList<QByteArray> rawNames;
    folder.list(&names, &rawNames);
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';

    // Placeholders of files not downloaded yet. One whose file is already
    // listed beside it would be a second article with the same id.
    QSet<QString> listed;
    for (const QString& name : names) {
        // ".md.icloud" alone names no file.
        if (!name.startsWith(u'.') || !name.endsWith(kPlaceholderSuffix) || name.size() <= kPlaceholderSuffix.size())
            continue;
        if (listed.isEmpty())
            listed = QSet<QString>(names.cbegin(), names.cend());
        startDownloadingCloudItem(prefix + name);
        const QString id = name.mid(1, name.size() - 1 - kPlaceholderSuffix.size());
        if (!listed.contains(id + kArticleSuffix))
            scan.articles << placeholderArticle(id);
    }

    // Kept pictures and original files: only brought down, never listed.
    if (Folder originals(prefix + QLatin1StringView("Originals")); originals.isOpen()) {
        QStringList pictures;
        originals.list(&pictures, nullptr);
        for (const QString& name : std::as_const(pictures)) {
            if (name.startsWith(u'.') && name.endsWith(kCloudSuffix))
                startDownloadingCloudItem(prefix + QLatin1StringView("Originals/") + name);
        }
    }

    // Article files in listing order: each from the cache when its date and
    // size are unchanged, else read afresh.
    struct Slot {
        const QString* name = nullptr;
        const LibraryRead* cached = nullptr;
        size_t toRead = 0;
    };
    std::vector<Slot> order;
    order.reserve(size_t(names.size()));
    std::vector<FileToRead> toRead;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (!isArticleName(name))
            continue;
        QDateTime changed;
        qint64 size = -1;
        folder.stamp(rawNames[i], &changed, &size);
        if (auto entry = cache.constFind(name);
            entry != cache.constEnd() && entry->changed == changed && entry->size == size) {
            order.push_back({&name, &*entry, 0});
            continue;
        }
        order.push_back({&name, nullptr, toRead.size()});
        toRead.push_back({name, LibraryRead{std::move(changed), size, {}}});
    }
    readAll(prefix, toRead);

    scan.articles.reserve(scan.articles.size() + qsizetype(order.size()));
    scan.cache.reserve(qsizetype(order.size()));
    for (const Slot& slot : order) {
        if (slot.cached) {
            scan.articles << slot.cached->article;
            scan.cache.insert(*slot.name, *slot.cached);
            continue;
        }
        FileToRead& file = toRead[slot.toRead];
        if (!file.found)
            continue;
        scan.articles << file.read.article;
        scan.cache.insert(file.name, std::move(file.read));
    }
    return scan;
}

} // namespace quillmar
