// Writes, ids and delayed progress: every change of an article reaches its
// file through writeArticle; progress waits for a quiet moment.
#include "store/library.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "store/article_file.h"
#include "store/library_sorting.h"
#include "store/library_stamp.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace quillmar {
namespace {

// A reader place "<block>:<offset>" as its non-empty pieces, the offset
// read as a number: "4:0.5" and "4:0.500" name the same place.
std::optional<std::pair<QString, double>> placePoint(const std::optional<QString>& place)
{
    if (!place)
        return std::nullopt;
    const QStringList pieces = place->split(u':', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return std::pair(pieces.first(), pieces.size() > 1 ? pieces.at(1).toDouble() : 0.0);
}

// The change that turned `before` into `after`, made to `current`: each field
// it touched takes its value from `after`, every other field keeps the
// current one. Every field but the id and the in-memory `arriving` flag.
Article withChangeApplied(const Article& before, const Article& after, Article current)
{
    auto take = [&](auto field) {
        if (after.*field != before.*field)
            current.*field = after.*field;
    };
    take(&Article::title);
    take(&Article::url);
    take(&Article::site);
    take(&Article::byline);
    take(&Article::excerpt);
    take(&Article::lang);
    take(&Article::wordCount);
    take(&Article::savedAt);
    take(&Article::publishedAt);
    take(&Article::readAt);
    take(&Article::archivedAt);
    take(&Article::progress);
    take(&Article::place);
    take(&Article::via);
    take(&Article::highlights);
    take(&Article::starred);
    take(&Article::tags);
    take(&Article::extra);
    take(&Article::body);
    take(&Article::arrival);
    return current;
}

} // namespace

std::optional<LibraryRead> libraryFileStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    LibraryRead stamp;
    stamp.changed = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    stamp.size = qint64(info.st_size);
    return stamp;
}

Library::OnDisk Library::onDisk(const QString& name) const
{
    const std::optional<LibraryRead> now = libraryFileStamp(pathFor(name));
    if (!now)
        return OnDisk::Gone;
    const auto known = m_read.constFind(name);
    if (known == m_read.cend())
        return OnDisk::Unknown;
    return known->changed == now->changed && known->size == now->size ? OnDisk::AsKnown : OnDisk::Changed;
}

bool Library::writeFile(Article& article)
{
    // A change of many articles may still be writing this one: this newer
    // change goes to the same writer thread, which lands it after that one,
    // never under it, and the main thread does not wait for either.
    if (m_leftBehind.contains(article.id)) {
        QList<Article> behind{article};
        writeBehind(behind);
        return true;
    }
    const QString name = article.id + QStringLiteral(".md");
    const QString path = pathFor(name);
    // Another copy of Quillmar on this folder waits here until the file is
    // replaced, and then sees this change, as this one sees theirs.
    const FileWriteLock lock(path);
    if (onDisk(name) == OnDisk::Changed) {
        // Another computer or an editor changed the file since this library
        // read or wrote it, and the reload has not brought that in yet:
        // writing the article as it is would undo their change. Their file
        // is read again and this change made to it instead.
        QString text;
        std::optional<Article> current;
        if (readUtf8File(path, &text))
            current = readArticleFile(std::move(text), article.id);
        if (!current) {
            // Half synced, or no article any more: nothing of it is lost by
            // waiting; the change stays in memory.
            logLine(QStringLiteral("library"), QStringLiteral("not writing %1: it changed on disk and cannot be read").arg(name));
            return false;
        }
        logLine(QStringLiteral("library"), QStringLiteral("%1 changed on disk: this change is made to the new file").arg(name));
        article = withChangeApplied(m_read.value(name).article, article, std::move(*current));
    }
    ++m_writes;
    m_unwritten.remove(article.id);
    const QByteArray bytes = writeArticleFile(article).toUtf8();
    if (indexOf(article.id) < 0 && !m_read.contains(name)) {
        // A new article. Another copy of Quillmar on the same synced folder
        // may be placing one of the same title this very moment: the file
        // never replaces one, and takes the next free id when its own is gone.
        const QString wanted = article.id;
        const PlacedFile placed = placeFileWithoutReplacing(
            m_folder, wanted, QStringLiteral(".md"), bytes, ".write-",
            [this](const QString& candidate) { return idTaken(candidate); });
        if (placed.error != 0) {
            logLine(QStringLiteral("library"), QStringLiteral("could not write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(placed.error))));
            return false;
        }
        if (placed.stem != wanted) {
            logLine(QStringLiteral("library"), QStringLiteral("%1 was taken meanwhile: the article is %2").arg(name, placed.stem));
            article.id = placed.stem;
        }
        if (std::optional<LibraryRead> written = libraryFileStamp(pathFor(article.id + QStringLiteral(".md")))) {
            written->article = article;
            m_read.insert(article.id + QStringLiteral(".md"), std::move(*written));
        }
        return true;
    }
    // Most callers ignore a failure: the article in memory keeps the change,
    // and its next write carries it to the file. The Inbox drain does not.
    if (!writeFileDurably(path, bytes))
        return false;
    // What was written is what the file now holds: the next scan serves it
    // from the cache, a later write compares the file with it, and the
    // watcher of a synced folder knows the change for this library's own.
    if (std::optional<LibraryRead> written = libraryFileStamp(path)) {
        written->article = article;
        m_read.insert(name, std::move(*written));
    }
    return true;
}

bool Library::writeArticle(Article& article)
{
    // A cloud placeholder has no file here yet; writing one would replace the
    // real article arriving from the other Mac.
    if (article.arriving)
        return true;
    return writeFile(article);
}

QString Library::add(const Article& article)
{
    Article written = article;
    writeArticle(written);
    putBack(written);
    return written.id;
}

void Library::setProgress(const QString& id, const std::optional<QString>& place, double progress)
{
    qsizetype index = indexOf(id);
    if (index < 0)
        return;
    if (std::isnan(progress) || progress < 0)
        progress = 0;
    if (progress > 1)
        progress = 1;

    const Article& current = m_articles.at(index);
    // A report naming another place is the reader's move to another page
    // or screen, also inside one long block: it is kept however little the
    // progress moved. Reports come once the reader holds still, and the
    // quiet period below makes one write of many.
    bool placeChanged = false;
    if (place)
        placeChanged = placePoint(place) != placePoint(current.place);
    if (std::abs(current.progress - progress) < 0.01 && !placeChanged)
        return;

    // Only one article waits for its write at a time: moving on to another
    // one writes the previous one now.
    if (!m_unwritten.isEmpty() && !m_unwritten.contains(id)) {
        flushWrites();
        index = indexOf(id);
        if (index < 0)
            return;
    }
    Article& article = m_articles[index];
    if (place)
        article.place = place;
    article.progress = progress;
    ++m_writes;
    m_unwritten.insert(id);
    m_writeLater->start(); // restarts the quiet period
    announce();
}

void Library::markFinished(const QString& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    Article article = m_articles.at(index);
    if (article.readAt)
        return;
    article.readAt = Clock::now();
    article.progress = 1.0;
    writeArticle(article);
    putBack(article);
}

void Library::flushWrites()
{
    m_writeLater->stop();
    const QSet<QString> ids = m_unwritten;
    for (const QString& id : ids) {
        const qsizetype index = indexOf(id);
        if (index < 0 || m_articles.at(index).arriving)
            continue;
        Article article = m_articles.at(index);
        writeFile(article);
        // Changed on disk meanwhile: the list shows the file's new state too.
        if (Article::headerDiffers(article, m_articles.at(index)))
            putBack(article);
    }
    m_unwritten.clear();
}

QString Library::makeArticleID(const QString& title, const QDateTime& savedAt) const
{
    const QString day = QLocale::c().toString(savedAt.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    const QString base = day + u'-' + titleSlug(title);
    if (!idTaken(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + u'-' + QString::number(n);
        if (!idTaken(candidate))
            return candidate;
    }
}

bool Library::idTaken(const QString& id) const
{
    if (QFileInfo::exists(pathFor(id + QStringLiteral(".md"))))
        return true;
    // A file still in the cloud must never be overwritten by a new save.
    if (QFileInfo::exists(pathFor(u'.' + id + QStringLiteral(".md.icloud"))))
        return true;
    // An original left by an earlier article of this id would otherwise stand
    // in for the new one's: a copy never replaces a file there.
    for (const char* extension : {".md", ".epub", ".pdf"}) {
        if (QFileInfo::exists(pathFor(QStringLiteral("Originals/") + id + QLatin1String(extension))))
            return true;
    }
    return indexOf(id) >= 0;
}

} // namespace quillmar
