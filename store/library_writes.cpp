// Writes, ids and delayed progress: every change of an article reaches its
// file through writeArticle; progress waits for a quiet moment.
#include "store/library.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "store/article_file.h"
#include "store/library_sorting.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace quillmar {
namespace {

// The head of a reader place "<block>:<offset>": its first non-empty piece.
std::optional<QString> placeHead(const std::optional<QString>& place)
{
    if (!place)
        return std::nullopt;
    const QStringList pieces = place->split(u':', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.first();
}

} // namespace

bool Library::writeFile(const Article& article)
{
    ++m_writes;
    m_unwritten.remove(article.id);
    // File dates move in coarse steps: a rewrite of the same size within one
    // step would look unchanged to the read cache, and the next scan would
    // serve the old article. The next scan reads this file afresh.
    m_read.remove(article.id + QStringLiteral(".md"));
    // Most callers ignore a failure: the article in memory keeps the change,
    // and its next write carries it to the file. The Inbox drain does not.
    return writeFileAtomically(pathFor(article.id + QStringLiteral(".md")), writeArticleFile(article).toUtf8());
}

bool Library::writeArticle(const Article& article)
{
    // A cloud placeholder has no file here yet; writing one would replace the
    // real article arriving from the other Mac.
    if (article.arriving)
        return true;
    return writeFile(article);
}

void Library::add(const Article& article)
{
    writeArticle(article);
    putBack(article);
}

void Library::setProgress(const QString& id, const std::optional<QString>& place, double progress)
{
    qsizetype index = indexOfId(m_articles, id);
    if (index < 0)
        return;
    if (std::isnan(progress) || progress < 0)
        progress = 0;
    if (progress > 1)
        progress = 1;

    const Article& current = m_articles.at(index);
    bool placeChanged = false;
    if (place)
        placeChanged = placeHead(place) != placeHead(current.place);
    if (std::abs(current.progress - progress) < 0.01 && !placeChanged)
        return;

    // Only one article waits for its write at a time: moving on to another
    // one writes the previous one now.
    if (!m_unwritten.isEmpty() && !m_unwritten.contains(id)) {
        flushWrites();
        index = indexOfId(m_articles, id);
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
    emit changed();
}

void Library::markFinished(const QString& id)
{
    const qsizetype index = indexOfId(m_articles, id);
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
        const qsizetype index = indexOfId(m_articles, id);
        if (index >= 0 && !m_articles.at(index).arriving)
            writeFile(m_articles.at(index));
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
    return indexOfId(m_articles, id) >= 0;
}

} // namespace quillmar
