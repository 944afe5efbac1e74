// The start of the library after its first load, the welcome article of a
// brand-new library, the starter links of a first run and the one-time
// labelling of follow arrivals.
#include "store/library.h"

#include "follows/state/follows.h"
#include "platform/background_work.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "store/article_file.h"
#include "store/library_sorting.h"
#include "store/source_name.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoroFuture>

namespace quillmar {
namespace {

const QString kFollowArrivalsMarked = QStringLiteral("followArrivalsMarked2");
const QString kWelcomeId = QStringLiteral("welcome");
const QString kFollowsFile = QStringLiteral("follows.json");
// The starter links a start could not save (offline, a page away for a
// while), when they were offered and how often they were tried.
const QString kStartersLeft = QStringLiteral("startersLeft-");
constexpr int kStarterTries = 6;
constexpr qint64 kStarterDays = 14;

QStringList addressesOf(const QList<QUrl>& links)
{
    QStringList addresses;
    for (const QUrl& link : links)
        addresses << link.toString();
    return addresses;
}

} // namespace

QCoro::Task<> Library::start()
{
    // Not awaited: the answer may come after the start has finished.
    m_hooks.checkNewsletterSession();
    QPointer<Library> self(this);
    // First, so that everything below works on the cloud folder.
    co_await moveToCloudIfPossible();
    if (!self)
        co_return;
    // Files copied in from outside while the app runs show up without a
    // restart, and a save of a page that came that way finds it.
    watchFolder();
    const Batch batch(*this);
    seedWelcome();
    processArrivals();
    lookAfterPictures(); // runs on by itself
}

QCoro::Task<> Library::lookAfterPictures()
{
    // Which articles have pictures to keep or to give back is read from
    // every body: in a large library that is seconds of the window's time,
    // so it is read off the main thread from a copy of the articles. The
    // articles found are looked at again as they stand when it is back.
    QPointer<Library> self(this);
    auto finding = QtConcurrent::run(&backgroundPool(), &Library::findPictureChores, m_articles, Clock::now());
    const PictureChores chores = co_await finding;
    if (!self)
        co_return;
    const Batch batch(*this);
    repairPicturesOf(chores.toKeep);
    cleanUpWith(chores.toGiveBack);
}

void Library::seedWelcome()
{
    const QString flag = QStringLiteral("seeded-") + m_folder;
    // First what is known without listing a folder that may hold thousands.
    if (!m_articles.isEmpty() || Defaults::shared().boolean(flag))
        return;
    // A folder that cannot be listed is not known to be empty: it may hold a
    // whole library that is merely out of reach (an unmounted drive).
    const QDir dir(m_folder);
    if (!dir.exists() || !dir.isReadable())
        return;
    const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String(".md")) || name.endsWith(QLatin1String(".icloud")))
            return;
    }
    if (!QFileInfo(resourceFolder()).isDir())
        return;

    QList<Article> articles;
    QString text;
    if (readUtf8File(resourcePath(QStringLiteral("seed/welcome.md")), &text)) {
        text.replace(QStringLiteral("saved: SEED"), QStringLiteral("saved: ") + formatHeaderDate(Clock::now()));
        // Past writeArticle on purpose: the welcome article is no change of
        // the user's and does not count as a write.
        writeFileAtomically(pathFor(kWelcomeId + QStringLiteral(".md")), text.toUtf8());
        if (std::optional<Article> welcome = readArticleFile(text, kWelcomeId))
            articles << *welcome;
    }
    Defaults::shared().setValue(flag, true);
    sortLibraryOrder(articles);
    publishArticles(std::move(articles));
}

bool Library::shouldSaveStarters()
{
    const QString flag = QStringLiteral("starters-") + m_folder;
    if (Defaults::shared().boolean(flag))
        return false;
    if (m_articles.size() == 1 && m_articles.first().id == kWelcomeId && m_articles.first().progress == 0
        && !m_articles.first().readAt) {
        Defaults::shared().setValue(flag, true);
        Defaults::shared().setValue(kStartersLeft + m_folder,
                                    QVariantMap{{QStringLiteral("links"), addressesOf(starterLinks())},
                                                {QStringLiteral("offered"), formatHeaderDate(Clock::now())},
                                                {QStringLiteral("tries"), 0}});
        return true;
    }
    return false;
}

QList<QUrl> Library::startersLeft()
{
    const QString key = kStartersLeft + m_folder;
    QVariantMap left = Defaults::shared().map(key);
    if (left.isEmpty())
        return {};
    QList<QUrl> links;
    for (const QString& address : left.value(QStringLiteral("links")).toStringList()) {
        // Only the starter links themselves are ever fetched, whatever the
        // settings file holds.
        const QUrl link(address, QUrl::StrictMode);
        if (starterLinks().contains(link) && !articleForURL(link) && !links.contains(link))
            links << link;
    }
    const int tries = left.value(QStringLiteral("tries")).toInt();
    const std::optional<QDateTime> offered = parseHeaderDate(left.value(QStringLiteral("offered")).toString());
    const QDateTime now = Clock::now();
    const bool over = tries >= kStarterTries || !offered || *offered > now.addDays(1)
        || offered->addDays(kStarterDays) < now;
    if (links.isEmpty() || over) {
        Defaults::shared().remove(key);
        return {};
    }
    left.insert(QStringLiteral("links"), addressesOf(links));
    left.insert(QStringLiteral("tries"), tries + 1);
    Defaults::shared().setValue(key, left);
    return links;
}

void Library::starterSaved(const QUrl& link)
{
    const QString key = kStartersLeft + m_folder;
    QVariantMap left = Defaults::shared().map(key);
    if (left.isEmpty())
        return;
    QStringList addresses = left.value(QStringLiteral("links")).toStringList();
    addresses.removeAll(link.toString());
    if (addresses.isEmpty()) {
        Defaults::shared().remove(key);
        return;
    }
    left.insert(QStringLiteral("links"), addresses);
    Defaults::shared().setValue(key, left);
}

const QList<QUrl>& Library::starterLinks()
{
    static const QList<QUrl> links = [] {
        const QStringList addresses = {
            // An essay of a newsletter about finance.
            QStringLiteral("https://www.bitsaboutmoney.com/archive/the-infrastructure-behind-atms/"),
            // An article of a magazine about progress.
            QStringLiteral("https://worksinprogress.co/issue/the-maintenance-race/"),
            // A feature of a general-interest magazine.
            QStringLiteral("https://www.theatlantic.com/magazine/archive/2008/07/is-google-making-us-stupid/306868/"),
            // A long read of a national newspaper.
            QStringLiteral("https://www.theguardian.com/news/2018/nov/29/why-we-stopped-trusting-elites-the-new-populism"),
            // A post on the newsletter platform.
            QStringLiteral("https://astralcodexten.substack.com/p/heuristics-that-almost-always-work"),
        };
        QList<QUrl> parsed;
        for (const QString& address : addresses) {
            const QUrl url(address, QUrl::StrictMode);
            if (url.isValid() && url.scheme() == u"https")
                parsed << url;
        }
        return parsed;
    }();
    return links;
}

void Library::markFollowArrivals()
{
    if (Defaults::shared().boolean(kFollowArrivalsMarked))
        return;
    const FollowTable& states = follows().states();
    if (states.isEmpty()) {
        // A library that never followed anything holds no follow arrivals
        // saved without their label, and every arrival saved from now on
        // carries one: the pass is done. Run after a later follow, it would
        // take the user's own saves from the followed site for arrivals.
        // A library with a follow file, though it lists nothing now or
        // cannot be read, may hold arrivals of earlier follows: ask again at
        // a later start.
        const bool everFollowed = QFileInfo::exists(pathFor(kFollowsFile))
            || QFileInfo::exists(pathFor(u'.' + kFollowsFile + QStringLiteral(".icloud")));
        if (!everFollowed)
            Defaults::shared().setValue(kFollowArrivalsMarked, true);
        return;
    }

    QSet<QString> seen;
    QSet<QString> names;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        for (const QString& key : it->seen)
            seen.insert(key);
        if (it->name)
            names.insert(it->name->toLower());
        names.insert(it.key());
    }

    QStringList marked;
    for (const Article& article : std::as_const(m_articles)) {
        const bool untouched = !article.via && !article.readAt && !article.starred && article.highlights.isEmpty()
            && article.tags.isEmpty() && article.progress == 0 && article.url.scheme().startsWith(QLatin1String("http"));
        if (!untouched)
            continue;
        if (seen.contains(articleURLKey(article.url)) || names.contains(sourceName(article).toLower()))
            marked << article.id;
    }
    changeArticles(marked, [](Article& article) {
        article.via = QStringLiteral("follow");
        return true;
    });
    Defaults::shared().setValue(kFollowArrivalsMarked, true);
}

} // namespace quillmar
