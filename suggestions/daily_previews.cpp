/*
 * Makes suggested addresses readable before they are saved, and turns them into saved articles
 * when the user keeps them. fetchPreview extracts one page, while loadPreviews tries the cache
 * folder first and fetches the rest; both put their articles into the library's `previews`, under
 * an id made from the address asked for. keepPreview moves an entry into the library, and
 * keepDaily and keepFromReader also clear the shelf item. A page can end at another address than
 * the one asked for, so matching goes by id as well as by URL key. The library may be gone after a
 * wait, so the coroutines hold a QPointer to it.
 */
#include "suggestions/daily_previews.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>

#include "follows/follow.h"
#include "platform/address.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/setting_keys.h"
#include "saving/save_link.h"
#include "store/article_file.h"
#include "store/library.h"
#include "suggestions/daily_pick.h"
#include "suggestions/daily_shelf.h"
#include "suggestions/state/daily.h"
#include "suggestions/text_vectors.h"

namespace quillmar {
namespace {

// shelfAddress tells previews from saved articles by this prefix, so no saved article's id may
// begin with it.
const QString PreviewPrefix = QStringLiteral("preview-");

Article previewArticle(const Extracted& record, const QUrl& asked)
{
    Article article = articleFromPage(record, asked);
    // Taken from the address asked for and not from article.url, because the shelf item knows only
    // the former.
    article.id = previewID(asked);
    return article;
}

// Changes a copy and hands it back, so that the change goes through setPreviews. An entry with the
// same id is replaced.
void putPreview(Library& library, const Article& article)
{
    QHash<QString, Article> previews = library.previews();
    previews.insert(article.id, article);
    library.setPreviews(std::move(previews));
}

// An unknown id changes nothing and does not reach setPreviews.
void dropPreview(Library& library, const QString& id)
{
    QHash<QString, Article> previews = library.previews();
    if (previews.remove(id))
        library.setPreviews(std::move(previews));
}

// Nobody awaits this, so the library may be destroyed meanwhile; the flag is cleared only if it is
// still there.
QCoro::Task<> prepare(QPointer<Library> alive, QList<QUrl> addresses, PageSource& source)
{
    co_await loadPreviews(*alive, std::move(addresses), source);
    if (alive)
        alive->daily().setPreparing(false);
}

} // namespace

QString previewID(const QUrl& url)
{
    return PreviewPrefix + QString::number(stableWordHash(articleURLKey(url)));
}

QString previewCacheFolder()
{
    return folders::cacheFolder() + QStringLiteral("/DailyReads");
}

std::optional<Article> findPreview(const Library& library, const QUrl& url)
{
    // A page that moved keeps the id of the address it was asked for, so the
    // shelf item that asked finds it although the addresses differ.
    if (auto it = library.previews().constFind(previewID(url)); it != library.previews().cend())
        return it.value();
    // Catches an address that differs from the one asked for but is where the page ended up. This
    // walks all previews, so it comes second.
    const QString key = articleURLKey(url);
    for (auto it = library.previews().cbegin(); it != library.previews().cend(); ++it)
        if (articleURLKey(it.value().url) == key)
            return it.value();
    return std::nullopt;
}

QCoro::Task<std::optional<Article>> fetchPreview(Library& library, QUrl url, PageSource& source, AddressTest allowed)
{
    // Both lookups come before the address test: a page already at hand is answered even if its
    // address may not be loaded.
    if (auto saved = library.articleForURL(url))
        co_return saved;
    if (auto found = findPreview(library, url))
        co_return found;
    // Suggested addresses come from saved text: nothing on this machine or
    // its network is loaded for them, not even a site the user follows
    // there.
    if (!allowed)
        allowed = dailyAddressTest(library);
    // isWebAddress applies beside a caller's own test too, so such a test can only narrow the web
    // addresses, not add other kinds.
    if (!isWebAddress(url) || !allowed(url))
        co_return std::nullopt;
    // The page loads for no person: held off this machine at every redirect
    // and for every part of it, but for the address's own origin when the
    // caller's test let it through.
    AutomaticPageSource automatic(source, {webOrigin(url)});

    // Taken before the wait. Afterwards only `alive` may be used, since the `library` reference
    // could dangle.
    QPointer<Library> alive(&library);
    const ExtractResult result = co_await extractInTurn(automatic, url);
    if (!alive || !result.ok())
        co_return std::nullopt;
    const Article article = previewArticle(result.value(), url);
    putPreview(*alive, article);
    writePreviewFile(article);
    co_return article;
}

void writePreviewFile(const Article& article)
{
    const QString folder = previewCacheFolder();
    // Does nothing when the folder exists, and brings it back if the cache was emptied.
    QDir().mkpath(folder);
    writeFileAtomically(folder + QLatin1Char('/') + article.id + QStringLiteral(".md"),
                        writeArticleFile(article).toUtf8());
}

QCoro::Task<> loadPreviews(Library& library, QList<QUrl> addresses, PageSource& source, AddressTest allowed)
{
    QSet<QString> wantedKeys;
    QSet<QString> wantedIDs;
    for (const QUrl& address : addresses) {
        wantedKeys.insert(articleURLKey(address));
        wantedIDs.insert(previewID(address));
    }

    const QString folder = previewCacheFolder();
    const QDir dir(folder);
    QHash<QString, Article> previews = library.previews();
    bool added = false;
    // entryList returns a finished list, so removing files inside the loop does not disturb it.
    // Files with other endings are left alone.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!name.endsWith(QStringLiteral(".md")))
            continue;
        const QString path = dir.filePath(name);
        QString text;
        // Cuts off ".md"; writePreviewFile names each file by its article's id.
        const QString id = name.chopped(3);
        const std::optional<Article> article =
            readUtf8File(path, &text) ? readArticleFile(std::move(text), id) : std::nullopt;
        // A moved page is wanted by the id its item asked for, not only by
        // its own address.
        if (!article || (!wantedKeys.contains(articleURLKey(article->url)) && !wantedIDs.contains(id)) ||
            library.articleForURL(article->url)) {
            QFile::remove(path);
            continue;
        }
        // A preview already in memory wins over its file.
        if (!previews.contains(id)) {
            previews.insert(id, *article);
            added = true;
        }
    }
    // Set once after the loop, and only if a file brought something new.
    if (added)
        library.setPreviews(std::move(previews));

    QPointer<Library> alive(&library);
    for (const QUrl& address : addresses) {
        // Each fetch below can wait, so the library is checked anew in every round.
        if (!alive)
            co_return;
        if (alive->articleForURL(address) || findPreview(*alive, address))
            continue;
        // Awaited inside the loop, which keeps it to one page at a time. A failed fetch leaves no
        // preview, so a later call tries the address again.
        co_await fetchPreview(*alive, address, source, allowed);
    }
}

std::optional<Article> keepPreview(Library& library, const QString& id)
{
    const auto found = library.previews().constFind(id);
    if (found == library.previews().cend())
        return library.article(id);
    Article article = found.value();

    // The page may have been saved in another way since the preview was made; adding it again
    // would give two articles for one page.
    if (const std::optional<Article> saved = library.articleForURL(article.url)) {
        dropPreview(library, id);
        return saved;
    }

    const QDateTime now = Clock::now();
    article.id = library.makeArticleID(article.title, now);
    article.savedAt = now;
    // The id that add() answers is the one to use from here on, while `id` still names the preview
    // to drop.
    article.id = library.add(article);
    dropPreview(library, id);
    library.startKeepingPictures(article.id);
    if (settingText(QStringLiteral("audioKeeping")) == u"auto")
        makeAudio(library, article.id);
    // Prefers the library's copy; the local one serves only if the lookup finds nothing.
    return library.article(article.id).value_or(article);
}

std::optional<Article> keepDaily(Library& library, const QUrl& url)
{
    const std::optional<Article> preview = findPreview(library, url);
    if (!preview)
        return std::nullopt;
    const std::optional<Article> kept = keepPreview(library, preview->id);
    if (!kept)
        return std::nullopt;
    // Comes last, so an item that could not be kept stays on the shelf.
    removeDaily(library, url);
    return kept;
}

std::optional<Article> keepFromReader(Library& library, const QString& id)
{
    // Has to be found before keepPreview, which drops the preview the match needs.
    std::optional<QUrl> shelf;
    if (const auto preview = library.previews().constFind(id); preview != library.previews().cend())
        shelf = shelfAddress(library, preview.value());
    const std::optional<Article> kept = keepPreview(library, id);
    if (!kept)
        return std::nullopt;
    removeDaily(library, kept->url);
    // A moved page's item has the address it was asked for.
    if (shelf)
        removeDaily(library, *shelf);
    return kept;
}

QUrl shelfAddress(Library& library, const Article& article)
{
    if (!article.id.startsWith(PreviewPrefix))
        return article.url;
    // A hash cannot be turned back into its address, so each item's id is computed and compared.
    for (const DailyRead& read : library.daily().state().items)
        if (previewID(read.url) == article.id)
            return read.url;
    return article.url;
}

bool isPraised(Library& library, const Article& article)
{
    const Daily& daily = library.daily();
    const std::optional<QStringList>& keys = daily.state().praisedURLs;
    // No stored list means that nothing is praised.
    return keys && keys->contains(articleURLKey(shelfAddress(library, article)));
}

void startPreparation(Library& library, QList<QUrl> addresses, PageSource& source)
{
    // The returned task is dropped on purpose: a QCoro coroutine runs on without it, and the
    // caller gets control back at the first wait.
    prepare(QPointer<Library>(&library), std::move(addresses), source);
}

} // namespace quillmar
