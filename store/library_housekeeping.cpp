// Housekeeping: archived articles to the Bin after a while, untouched follow
// arrivals archived, pictures kept at start, kept pictures of long-archived
// articles given back, and audio that nobody will listen to removed.
#include "store/library.h"

#include "listening/state/audio_files.h"
#include "listening/state/listen_queue.h"
#include "platform/clock.h"
#include "store/article_pictures.h"

namespace quillmar {
namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kKeptPicturesAfterArchiving = 30 * kDay;
constexpr qint64 kAudioAfterHearing = 7 * kDay;
constexpr qint64 kAudioNeverHeard = 60 * kDay;
constexpr int kPictureRepairBatch = 8;

// Where books come from: the Libby service's host suffix and the Kindle
// store's domain name (any country's store follows it with a full stop).
const QString kLibbyHostSuffix = QStringLiteral("libbyapp.com");
const QString kKindleStoreName = QStringLiteral("amazon.");

QDateTime cutoffBefore(const QDateTime& now, int days)
{
    return now.addSecs(-qint64(days) * kDay);
}

} // namespace

bool isBook(const Article& article)
{
    const QString host = article.url.host().toLower();
    if (host.isEmpty() || !article.site)
        return false;
    // The Libby domain itself or a host within it, label by label:
    // "notlibbyapp.com" merely ends with the same letters.
    if (*article.site == u"Libby")
        return host == kLibbyHostSuffix || host.endsWith(u'.' + kLibbyHostSuffix);
    if (*article.site == u"Kindle")
        return host.contains(kKindleStoreName);
    return false;
}

int Library::purgeOldArchived(int days)
{
    if (days < 1)
        return 0;
    const QDateTime cutoff = cutoffBefore(Clock::now(), days);
    QStringList old;
    for (const Article& article : std::as_const(m_articles)) {
        if (article.archivedAt && *article.archivedAt < cutoff && !isBook(article))
            old << article.id;
    }
    // Thousands may have come of age since the last start: one change of the
    // list, their files moved to the Bin in the background.
    deleteArticles(old);
    return int(old.size());
}

int Library::archiveOldFollowArrivals(int days)
{
    if (days < 1)
        return 0;
    const QDateTime now = Clock::now();
    const QDateTime cutoff = cutoffBefore(now, days);
    QStringList untouched;
    for (const Article& article : std::as_const(m_articles)) {
        if (article.via == u"follow" && !article.readAt && !article.archivedAt && article.progress < 0.02
            && !article.starred && article.tags.isEmpty() && article.savedAt < cutoff)
            untouched << article.id;
    }
    // Archived without being marked read, and without losing audio or a place
    // in the queue: the user never chose to put these away. Hundreds may
    // have waited since the last start: one change, written in the background.
    changeArticles(untouched, [&](Article& article) {
        article.archivedAt = now;
        return true;
    });
    return int(untouched.size());
}

void Library::refreshAudio()
{
    QSet<QString> audio = scanAudioFolder(m_folder);
    if (audio != m_audio) {
        m_audio = std::move(audio);
        announce();
    }
    // An empty list may be a library still loading: its queue stays.
    if (m_articles.isEmpty())
        return;
    QSet<QString> ids;
    for (const Article& article : std::as_const(m_articles))
        ids.insert(article.id);
    queue().prune(ids);
}

Library::PictureChores Library::findPictureChores(const QList<Article>& articles, const QDateTime& now)
{
    PictureChores chores;
    for (const Article& article : articles) {
        if (!article.archivedAt) {
            if (chores.toKeep.size() < kPictureRepairBatch && wantsKeptPictures(article))
                chores.toKeep << article.id;
        } else if (!article.arriving && article.archivedAt->secsTo(now) > kKeptPicturesAfterArchiving
                   && hasKeptPictures(article.body)) {
            chores.toGiveBack << article.id;
        }
    }
    return chores;
}

void Library::repairPictures()
{
    repairPicturesOf(findPictureChores(m_articles, Clock::now()).toKeep);
}

void Library::repairPicturesOf(const QStringList& ids)
{
    // The ids were found in a copy of the articles: each is looked at again
    // as it stands now.
    QList<Article> candidates;
    for (const QString& id : ids) {
        const std::optional<Article> found = article(id);
        if (found && !found->archivedAt && wantsKeptPictures(*found))
            candidates << *found;
    }
    if (candidates.isEmpty())
        return;
    // The others wait for a later start. The run goes on by itself,
    // applying each article's body before the next begins.
    QPointer<Library> self(this);
    m_hooks.keepPictures(candidates, m_folder, [self](const Article& started, const QString& keptBody) {
        if (self)
            self->keepBodyWhenCurrent(started, keptBody);
    });
}

void Library::cleanUp()
{
    cleanUpWith(findPictureChores(m_articles, Clock::now()).toGiveBack);
}

void Library::cleanUpWith(const QStringList& giveBack)
{
    const QDateTime now = Clock::now();
    const Batch batch(*this);

    QStringList restoredIds;
    QHash<QString, QString> restoredBodies;
    for (const QString& id : giveBack) {
        const std::optional<Article> found = article(id);
        if (!found)
            continue;
        if (!found->archivedAt || found->arriving
            || found->archivedAt->secsTo(now) <= kKeptPicturesAfterArchiving || !hasKeptPictures(found->body))
            continue;
        const std::optional<QString> restored = restorePictureLinks(*found, m_folder);
        if (!restored)
            continue;
        restoredIds << id;
        restoredBodies.insert(id, *restored);
    }
    changeArticles(restoredIds, [&](Article& current) {
        current.body = restoredBodies.value(current.id);
        return true;
    });

    const QSet<QString> audio = m_audio;
    for (const QString& id : audio) {
        const std::optional<Article> found = article(id);
        if (!found)
            continue; // not ours to judge: its article may not have synced yet
        bool unwanted = false;
        if (found->archivedAt) {
            unwanted = true;
        } else if (const std::optional<QDateTime> heard = heardDate(id, m_folder)) {
            unwanted = heard->secsTo(now) > kAudioAfterHearing;
        } else if (const std::optional<QDateTime> made = audioFileDate(id, m_folder)) {
            unwanted = made->secsTo(now) > kAudioNeverHeard;
        }
        if (unwanted)
            deleteAudioOf(id);
    }
}

} // namespace quillmar
