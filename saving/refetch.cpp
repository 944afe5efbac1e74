/*
 * Extracts saved articles again and writes the result back when it passes a word-count check.
 * refetch and repairXPost follow the same path: look the article up, await a turn at the page
 * source, check through a QPointer that the library still exists, then change a freshly read copy
 * and start picture keeping. recheckShortArticles runs refetch over one host's short articles, one
 * after another. connectSavingHooks lets the library trigger repairs and audio through its hooks.
 */
#include "saving/refetch.h"

#include "listening/state/audio_files.h"
#include "listening/state/listen_queue.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "saving/kept_pictures.h"
#include "saving/save_link.h"
#include "saving/signed_in.h"
#include "store/article_pictures.h"
#include "store/library.h"

#include <QPointer>

namespace quillmar {
namespace {

bool isWebScheme(const QUrl& url)
{
    return url.scheme().startsWith(QLatin1String("http"));
}

// Writes the changed copy, puts it in its place (first when gone) and sorts.
void storeChanged(Library& library, const QString& id, const std::function<void(Article&)>& change)
{
    // Read again rather than taken from the caller's earlier lookup, because the article may have
    // changed or gone during the await; one that is gone is not added back.
    auto current = library.article(id);
    if (!current)
        return;
    change(*current);
    library.add(*current);
}

} // namespace

QCoro::Task<bool> refetch(Library& library, QString id, PageSource& source)
{
    const auto found = library.article(id);
    if (!found || !isWebScheme(found->url))
        co_return false;
    QPointer<Library> alive(&library);
    const int oldCount = found->wordCount;

    library.setRefetching(id);
    const ExtractResult result = co_await extractInTurn(source, found->url);
    if (!alive)
        co_return false;
    Library& lib = *alive;
    bool replaced = false;
    if (result.ok()) {
        const Extracted& record = result.value();
        const QString body = record.markdown.trimmed();
        const int newCount = countWords(body);
        // The new text must be more than 40 words longer: an article of 300 words is replaced at
        // 341 but not at 340.
        if (newCount > oldCount + 40) {
            replaced = true;
            storeChanged(lib, id, [&](Article& article) {
                article.body = body;
                article.wordCount = newCount;
                if (const auto excerpt = pageTexts(record).excerpt)
                    article.excerpt = *excerpt;
            });
            lib.startKeepingPictures(id);
            // The existing audio was made from the old body, so its file, record and queue entry
            // all go; only the "auto" setting makes it anew.
            if (lib.audio().contains(id)) {
                deleteAudio(id, lib.folder());
                lib.forgetAudio(id);
                lib.queue().remove(id);
                if (settingText(QStringLiteral("audioKeeping")) == u"auto")
                    makeAudio(lib, id);
            }
        }
    }
    lib.setRefetching(std::nullopt);
    co_return replaced;
}

QCoro::Task<> recheckShortArticles(Library& library, std::optional<QString> host, PageSource& source)
{
    const QString key = signInHostKey(host);
    if (key.isEmpty())
        co_return;
    // Ids are collected first because refetch changes the library's articles and suspends, which a
    // loop over the live list could not survive.
    QStringList chosen;
    for (const Article& article : library.articles()) {
        if (article.wordCount <= 899 && isWebScheme(article.url)
            && signInHostKey(article.url.host()) == key)
            chosen.append(article.id);
    }
    QPointer<Library> alive(&library);
    for (const QString& id : chosen) {
        if (!alive)
            co_return;
        co_await refetch(*alive, id, source);
    }
}

QCoro::Task<> repairXPost(Library& library, QString id, PageSource& source)
{
    const auto found = library.article(id);
    if (!found)
        co_return;
    QPointer<Library> alive(&library);
    const int oldCount = found->wordCount;
    const ExtractResult result = co_await extractInTurn(source, found->url);
    if (!alive || !result.ok())
        co_return;
    const Extracted& record = result.value();
    const QString body = record.markdown.trimmed();
    const int newCount = countWords(body);
    // A repair may lose up to a fifth of the words: with 100 before, 80 passes and 79 is refused.
    // The cast rounds down, so 99 gives 79.
    const int threshold = int(double(oldCount) * 0.8);
    if (newCount < threshold || body.contains(QLatin1String("Post your reply")))
        co_return;

    // Must come before picture keeping starts, or it could delete the new run's files.
    deleteKeptPictures(id, alive->folder());
    storeChanged(*alive, id, [&](Article& article) { applyRepairedPost(article, body, newCount, record); });
    alive->startKeepingPictures(id);
}

void applyRepairedPost(Article& article, const QString& body, int wordCount, const Extracted& record)
{
    article.body = body;
    article.wordCount = wordCount;
    const PageTexts texts = pageTexts(record);
    if (texts.excerpt)
        article.excerpt = *texts.excerpt;
    // The page's own title decides, before any cut.
    if (const auto title = trimmedText(record.title); title && !title->endsWith(QLatin1String(" on X")))
        article.title = *texts.title;
    if (texts.byline)
        article.byline = *texts.byline;
}

void connectSavingHooks(Library& library)
{
    connectPictureKeeping(library);
    // The hooks are stored in the library itself, so they hold it weakly and do nothing once it is
    // gone.
    QPointer<Library> alive(&library);
    library.hooks().repairXPost = [alive](const QString& id) {
        if (alive)
            (void)repairXPost(*alive, id);
    };
    library.hooks().makeAudio = [alive](const QString& id) {
        if (alive)
            makeAudio(*alive, id);
    };
}

} // namespace quillmar
