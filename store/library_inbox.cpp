// Pages saved from the browsers: the Inbox the bridge programs write into,
// drained into the library, and the Safari arrivals that land in the cloud
// library folder itself.
#include "store/library.h"

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/setting_keys.h"
#include "store/article_file.h"
#include "store/library_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace quillmar {
namespace {

// Only pages from the web come in this way. An Inbox file or an arrival is
// outside input: one claiming a library-file address would otherwise be
// merged as a duplicate of an imported article and deleted along with the
// original file that address names.
bool isWebPage(const Article& article)
{
    const QString scheme = article.url.scheme();
    return scheme == u"http" || scheme == u"https";
}

void noteBrowserSave()
{
    Defaults::shared().setValue(QStringLiteral("browserSaveSeen"), true);
}

// The web page an Inbox file holds; none when the file is to be left where
// it is, with the reason for the log in `why` (empty when the read of an
// irregular or oversized file reported it itself).
std::optional<Article> inboxPage(const QString& path, const QString& name, QString* why)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, ArticleFileLimit);
    if (!bytes)
        return std::nullopt;
    // Never read lossily: the page would be saved with its text damaged.
    if (!isValidUtf8(*bytes)) {
        *why = QStringLiteral("not UTF-8 text");
        return std::nullopt;
    }
    std::optional<Article> article = readArticleFile(QString::fromUtf8(*bytes), name.chopped(3));
    if (!article)
        *why = QStringLiteral("no article header with an address");
    else if (!isWebPage(*article))
        *why = QStringLiteral("its address is no web page");
    else
        return article;
    return std::nullopt;
}

using InboxStamp = QPair<QDateTime, qint64>;

InboxStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.lastModified(), info.size()};
}

} // namespace

bool isXStatusURL(const QUrl& address)
{
    const QString host = address.host().toLower();
    bool onX = false;
    for (const QLatin1String known : {QLatin1String("x.com"), QLatin1String("twitter.com")})
        onX = onX || host == known || host.endsWith(u'.' + known);
    return onX && address.path().contains(QLatin1String("/status/"));
}

void Library::watchInbox(std::function<void(const QStringList& ids)> completion)
{
    if (m_inboxSource)
        return;
    const QString inbox = inboxFolderURL();
    if (inbox.isEmpty())
        return;
    auto* source = new QFileSystemWatcher(this);
    if (!source->addPath(inbox)) {
        delete source; // drained at each start, but not watched
        return;
    }
    m_inboxSource = source;
    m_inboxCompletion = std::move(completion);
    // Every change gets its own drain: later drains of a burst find the Inbox
    // empty and answer nothing, which is cheap.
    connect(source, &QFileSystemWatcher::directoryChanged, this, [this] {
        QTimer::singleShot(m_inboxDelay, this, [this] {
            const QStringList ids = drainInbox();
            if (m_inboxCompletion)
                m_inboxCompletion(ids);
        });
    });
}

QStringList Library::drainInbox()
{
    QStringList added;
    const QString inbox = inboxFolderURL();
    if (inbox.isEmpty())
        return added;
    const QDir dir(inbox);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The URL keys of the library, gathered once rather than once per file
    // (articleForURL would make every key again for each file); each page
    // taken in joins them, so a second copy in the same drain is a duplicate.
    QSet<QString> keys;
    if (!names.isEmpty()) {
        for (const Article& article : std::as_const(m_articles))
            keys.insert(articleURLKey(article.url));
    }
    // Files that cannot be read or are no article of the web stay. Each is
    // reported once and read again only when it changes: nothing else could
    // give another answer.
    QHash<QString, InboxStamp> left;
    const Batch batch(*this);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".md")))
            continue;
        const QString path = dir.filePath(name);
        const InboxStamp stamp = stampOf(path);
        if (const auto known = m_inboxLeft.constFind(name); known != m_inboxLeft.cend() && *known == stamp) {
            left.insert(name, stamp);
            continue;
        }
        QString why;
        std::optional<Article> read = inboxPage(path, name, &why);
        if (!read) {
            if (!why.isEmpty())
                logLine(QStringLiteral("library"), QStringLiteral("leaving %1 in the Inbox: %2").arg(path, why));
            left.insert(name, stamp);
            continue;
        }

        const QString key = articleURLKey(read->url);
        if (!keys.contains(key)) {
            Article article = std::move(*read);
            article.id = makeArticleID(article.title, article.savedAt);
            // The browser's page exists only in this file until the library
            // has its own copy: when the write fails it stays for the next
            // drain, and the list does not show an article that has no file.
            if (!writeArticle(article))
                continue;
            putBack(article);
            keys.insert(key);
            startKeepingPictures(article.id);
            added << article.id;
            noteBrowserSave();
            if (isXStatusURL(article.url))
                QTimer::singleShot(0, this, [this, id = article.id] { m_hooks.repairXPost(id); });
        }
        QFile::remove(path);
    }
    m_inboxLeft = std::move(left);
    return added;
}

void Library::processArrivals()
{
    const Batch batch(*this);
    const QList<Article> snapshot = m_articles;
    for (const Article& listed : snapshot) {
        if (!listed.arrival || listed.arriving || !isWebPage(listed))
            continue;
        // Its current value: an earlier merge of this pass may have given it
        // the text of another arrival of the same page.
        const std::optional<Article> current = article(listed.id);
        if (!current || !current->arrival || !isWebPage(*current))
            continue;
        const Article& arrival = *current;
        const QString key = articleURLKey(arrival.url);
        const auto match = std::find_if(m_articles.cbegin(), m_articles.cend(), [&](const Article& a) {
            return a.id != arrival.id && !a.arriving && articleURLKey(a.url) == key;
        });
        const bool duplicate = match != m_articles.cend() && (!match->arrival || match->id < arrival.id);
        if (duplicate) {
            const QString keeperId = match->id;
            if (match->wordCount < arrival.wordCount) {
                changeArticle(keeperId, [&](Article& keeper) {
                    keeper.body = arrival.body;
                    keeper.wordCount = arrival.wordCount;
                    if (!arrival.excerpt.isEmpty())
                        keeper.excerpt = arrival.excerpt;
                    if (arrival.byline && !arrival.byline->isEmpty())
                        keeper.byline = arrival.byline;
                    return true;
                });
                startKeepingPictures(keeperId);
            }
            deleteArticle(arrival.id);
            continue;
        }

        noteBrowserSave();
        changeArticle(arrival.id, [](Article& article) {
            article.arrival.reset();
            return true;
        });
        startKeepingPictures(arrival.id);
        if (isXStatusURL(arrival.url))
            QTimer::singleShot(0, this, [this, id = arrival.id] { m_hooks.repairXPost(id); });
        if (settingText(QStringLiteral("audioKeeping")) == u"auto")
            m_hooks.makeAudio(arrival.id);
    }
}

} // namespace quillmar
