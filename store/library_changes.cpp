// The user's changes of one article: read, star, archive, put back, rename,
// highlights, and delete with everything that belongs to the article.
#include "store/library.h"

#include "listening/state/audio_files.h"
#include "listening/state/listen_queue.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "store/article_pictures.h"
#include "store/library_file_link.h"

#include <QFile>

#include <algorithm>

namespace quillmar {

bool Library::changeArticle(const QString& id, const std::function<bool(Article&)>& change)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    Article copy = m_articles.at(index);
    if (!change(copy))
        return false;
    // The file first: a scan that started before this write is thrown away.
    writeArticle(copy);
    putBack(copy);
    return true;
}

void Library::deleteAudioOf(const QString& id)
{
    deleteAudio(id, m_folder);
    if (m_audio.remove(id))
        announce();
    queue().remove(id);
}

void Library::toggleRead(const QString& id)
{
    changeArticle(id, [](Article& article) {
        if (article.readAt) {
            article.readAt.reset();
            article.progress = 0;
        } else {
            article.readAt = Clock::now();
            article.progress = 1.0;
        }
        article.place.reset();
        return true;
    });
}

void Library::toggleStar(const QString& id)
{
    changeArticle(id, [](Article& article) {
        article.starred = !article.starred;
        return true;
    });
}

void Library::archive(const QString& id)
{
    changeArticle(id, [](Article& article) {
        const QDateTime now = Clock::now();
        article.archivedAt = now;
        if (!article.readAt)
            article.readAt = now;
        return true;
    });
    // Works from the id alone: audio left behind by an article that is gone
    // goes too.
    deleteAudioOf(id);
}

void Library::unarchive(const QString& id)
{
    changeArticle(id, [](Article& article) {
        article.archivedAt.reset();
        return true;
    });
}

void Library::rename(const QString& id, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    changeArticle(id, [&](Article& article) {
        if (article.title == trimmed)
            return false;
        article.title = trimmed;
        return true;
    });
}

void Library::setHighlights(const QString& id, const QList<Highlight>& highlights)
{
    const bool changedList = changeArticle(id, [&](Article& article) {
        if (article.highlights == highlights)
            return false;
        article.highlights = highlights;
        return true;
    });
    if (!changedList)
        return;
    if (const std::optional<Article> current = article(id))
        m_hooks.highlightsChanged(*current);
}

void Library::deleteArticle(const QString& id)
{
    // A write still on its way in the background would bring the file back:
    // the files go on the same writer thread, after it.
    if (m_writingBehind.contains(id)) {
        deleteArticles({id});
        return;
    }
    // A scan that started before the delete read the file and would bring the
    // article back; a delayed progress write must not recreate the file.
    ++m_writes;
    m_unwritten.remove(id);

    deleteKeptPictures(id, m_folder);

    if (const std::optional<Article> found = article(id); found && found->url.scheme() == u"quillmar-file") {
        // The address is read from the article file, which may come from
        // anywhere: whatever it names that is no original stays where it is.
        if (const std::optional<QString> original = originalFilePath(m_folder, found->url))
            moveToBin(*original);
        deleteImportedPictures(id, m_folder);
    }

    deleteAudioOf(id);

    const QString file = pathFor(id + QStringLiteral(".md"));
    if (!moveToBin(file))
        QFile::remove(file);

    const qsizetype removed = m_articles.removeIf([&](const Article& a) { return a.id == id; });
    if (removed > 0) {
        articlesChanged();
        announce();
    }
}

void Library::deleteArticles(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    const Batch batch(*this);
    // Counted as written before the list changes: a scan that started
    // before is thrown away, as for the delete of one article.
    for (const QString& id : gone) {
        ++m_writes;
        m_unwritten.remove(id);
    }
    QStringList order;
    QHash<QString, QUrl> imported;
    QSet<QString> taken;
    for (const Article& article : std::as_const(m_articles)) {
        if (!gone.contains(article.id) || taken.contains(article.id))
            continue;
        taken.insert(article.id);
        order << article.id;
        if (article.url.scheme() == u"quillmar-file")
            imported.insert(article.id, article.url);
    }
    // Ids without an article still lose whatever files they left.
    for (const QString& id : ids) {
        if (!taken.contains(id)) {
            taken.insert(id);
            order << id;
        }
    }
    binBehind(order, imported);

    bool audioGone = false;
    for (const QString& id : std::as_const(order))
        audioGone = m_audio.remove(id) || audioGone;
    if (audioGone)
        announce();
    QSet<QString> queued(queue().ids().cbegin(), queue().ids().cend());
    if (queued.intersects(gone))
        queue().prune(queued - gone);

    if (m_articles.removeIf([&](const Article& a) { return gone.contains(a.id); }) > 0) {
        articlesChanged();
        announce();
    }
}

void Library::startKeepingPictures(const QString& id)
{
    const std::optional<Article> found = article(id);
    if (!found || !wantsKeptPictures(*found))
        return;
    QPointer<Library> self(this);
    m_hooks.keepPictures({*found}, m_folder, [self](const Article& started, const QString& keptBody) {
        if (self)
            self->keepBodyWhenCurrent(started, keptBody);
    });
}

void Library::keepBodyWhenCurrent(const Article& started, const QString& keptBody)
{
    if (const std::optional<Article> result = keptPicturesResult(article(started.id), started, keptBody))
        add(*result);
}

} // namespace quillmar
