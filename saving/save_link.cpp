#include "saving/save_link.h"

#include "platform/address.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/setting_keys.h"
#include "saving/audio_request.h"
#include "store/article_file.h"
#include "store/library.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace quillmar {
namespace {

// A page names its title, site and excerpt as it likes; the list shows a
// few lines of each, and a million-character title froze it. Kept here at
// lengths no real title, site name or summary reaches.
constexpr qsizetype kTitleLength = 500;
constexpr qsizetype kSiteLength = 200;
constexpr qsizetype kBylineLength = 200;
constexpr qsizetype kExcerptLength = 1000;

std::optional<QString> trimmedOrNone(const std::optional<QString>& text, qsizetype length)
{
    if (!text)
        return std::nullopt;
    return cappedText(text->trimmed(), length);
}

bool inFlight(const Library& library, const QString& key)
{
    const auto& pending = library.pending();
    return std::any_of(pending.cbegin(), pending.cend(), [&](const PendingSave& save) {
        return !save.error && articleURLKey(save.url) == key;
    });
}

// The rows of quiet saves under way (main thread only; row ids are unique).
QSet<QString>& quietRows()
{
    static QSet<QString> rows;
    return rows;
}

// What each save under way ended with, by the URL key of the address it was
// asked (main thread only): a save of the same link that waits for it answers
// the same article, found by its id, as a page that moved is saved under the
// address it moved to.
using SaveOutcome = std::shared_ptr<std::optional<QString>>;
QHash<QString, SaveOutcome>& savesUnderWay()
{
    static QHash<QString, SaveOutcome> saves;
    return saves;
}

void removeRow(Library& library, const QString& id)
{
    quietRows().remove(id);
    QList<PendingSave> pending = library.pending();
    pending.removeIf([&](const PendingSave& save) { return save.id == id; });
    library.setPending(std::move(pending));
}

QString newRowID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The page may name its own address (a canonical link); only a web address
// counts, so a page cannot give its article a file or script link.
QUrl pageAddress(const Extracted& record, const QUrl& asked)
{
    if (record.url) {
        const QUrl own(*record.url, QUrl::StrictMode);
        if (isWebAddress(own))
            return own;
    }
    return asked;
}

} // namespace

QString cappedText(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype end = std::max<qsizetype>(0, length - 1);
    // Never between the two halves of a character.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return QStringView(text).left(end).trimmed().toString() + QChar(0x2026);
}

QString appendPendingRow(Library& library, const QUrl& address, const std::optional<QString>& error)
{
    const QString id = newRowID();
    QList<PendingSave> pending = library.pending();
    pending.append({id, address, error});
    library.setPending(std::move(pending));
    return id;
}

void failRow(Library& library, const QString& id, const QString& text)
{
    QList<PendingSave> pending = library.pending();
    for (PendingSave& save : pending) {
        if (save.id == id)
            save.error = text;
    }
    library.setPending(std::move(pending));
}

bool isQuietRow(const QString& id)
{
    return quietRows().contains(id);
}

QString notWebAddressText()
{
    return QStringLiteral("Only web addresses can be saved.");
}

QCoro::Task<std::optional<Article>> saveLink(Library& library, QUrl address, bool quiet,
                                             std::optional<QString> via, PageSource& source)
{
    using namespace std::chrono_literals;
    QPointer<Library> alive(&library);

    // Nothing but a web page is ever loaded: a file, script or custom-scheme
    // address stops here, before it reaches the extractor.
    if (!isWebAddress(address)) {
        if (!quiet)
            appendPendingRow(library, address, notWebAddressText());
        co_return std::nullopt;
    }

    if (auto saved = library.articleForURL(address))
        co_return saved;

    const QString key = articleURLKey(address);
    if (inFlight(library, key)) {
        const SaveOutcome first = savesUnderWay().value(key);
        while (alive && inFlight(*alive, key))
            co_await QCoro::sleepFor(300ms);
        if (!alive)
            co_return std::nullopt;
        if (first && *first)
            if (std::optional<Article> made = alive->article(**first))
                co_return made;
        co_return alive->articleForURL(address);
    }

    // The test above and this row go together with no suspension between
    // them, so a link saved twice in quick succession is extracted once.
    const QString rowID = appendPendingRow(library, address);
    if (quiet)
        quietRows().insert(rowID);
    const SaveOutcome outcome = std::make_shared<std::optional<QString>>();
    savesUnderWay().insert(key, outcome);
    const auto settled = [key, outcome] {
        if (savesUnderWay().value(key) == outcome)
            savesUnderWay().remove(key);
    };

    const ExtractResult result = co_await extractInTurn(source, address);
    settled();
    if (!alive)
        co_return std::nullopt;
    if (result.ok()) {
        const Article article = addExtracted(*alive, result.value(), address, via);
        *outcome = article.id;
        removeRow(*alive, rowID);
        co_return article;
    }
    if (quiet)
        removeRow(*alive, rowID);
    else
        failRow(*alive, rowID, result.error().message);
    co_return std::nullopt;
}

QCoro::Task<std::optional<Article>> tryAgain(Library& library, QString pendingID, PageSource& source)
{
    const auto& pending = library.pending();
    const auto row = std::find_if(pending.cbegin(), pending.cend(),
                                  [&](const PendingSave& save) { return save.id == pendingID; });
    if (row == pending.cend())
        co_return std::nullopt;
    const QUrl address = row->url;
    dismissPending(library, pendingID);
    co_return co_await saveLink(library, address, false, std::nullopt, source);
}

Article articleFromPage(const Extracted& record, const QUrl& asked)
{
    const QString titleText = record.title ? record.title->trimmed() : QString();
    const QString host = asked.host();
    Article article;
    article.title = cappedText(!titleText.isEmpty() ? titleText : !host.isEmpty() ? host : QStringLiteral("Untitled"),
                               kTitleLength);
    article.url = pageAddress(record, asked);
    article.site = trimmedOrNone(record.siteName, kSiteLength);
    article.byline = trimmedOrNone(record.byline, kBylineLength);
    article.excerpt = record.excerpt ? cappedText(record.excerpt->trimmed(), kExcerptLength) : QString();
    article.lang = record.lang;
    article.wordCount = countWords(record.markdown);
    article.savedAt = Clock::now();
    article.publishedAt = parseHeaderDate(record.publishedTime);
    article.body = record.markdown.trimmed();
    return article;
}

Article addExtracted(Library& library, const Extracted& record, const QUrl& asked,
                     const std::optional<QString>& via)
{
    if (const auto saved = library.articleForURL(pageAddress(record, asked))) {
        if (countWords(record.markdown) <= saved->wordCount)
            return *saved;
        Article merged = library.article(saved->id).value_or(*saved);
        mergeExtracted(merged, record);
        library.add(merged);
        library.startKeepingPictures(merged.id);
        return library.article(merged.id).value_or(merged);
    }

    Article article = articleFromPage(record, asked);
    // The id comes from the page's own title, else its host.
    const QString host = asked.host();
    QString idSource = record.title ? cappedText(record.title->trimmed(), kTitleLength) : QString();
    if (idSource.isEmpty())
        idSource = host.isEmpty() ? QStringLiteral("article") : host;
    article.id = library.makeArticleID(idSource, article.savedAt);
    article.via = via;

    article.id = library.add(article);
    library.startKeepingPictures(article.id);
    if (settingText(QStringLiteral("audioKeeping")) == u"auto")
        makeAudio(library, article.id);
    return library.article(article.id).value_or(article);
}

PageTexts pageTexts(const Extracted& record)
{
    const auto capped = [](const std::optional<QString>& text, qsizetype length) -> std::optional<QString> {
        if (const auto trimmed = trimmedText(text))
            return cappedText(*trimmed, length);
        return std::nullopt;
    };
    return {capped(record.title, kTitleLength), capped(record.siteName, kSiteLength),
            capped(record.byline, kBylineLength), capped(record.excerpt, kExcerptLength)};
}

void mergeExtracted(Article& article, const Extracted& record)
{
    article.body = record.markdown.trimmed();
    article.wordCount = countWords(record.markdown);
    const PageTexts texts = pageTexts(record);
    if (texts.excerpt)
        article.excerpt = *texts.excerpt;
    if (texts.byline)
        article.byline = *texts.byline;
}

void dismissPending(Library& library, const QString& id)
{
    removeRow(library, id);
}

std::optional<QString> statusText(const QList<PendingSave>& pending,
                                  const std::optional<ImportProgress>& importing,
                                  const std::optional<QString>& refetching)
{
    if (importing) {
        const int at = std::min(importing->done + 1, importing->total);
        return QStringLiteral("Importing %1 of %2…").arg(at).arg(importing->total);
    }
    const auto saving = std::count_if(pending.cbegin(), pending.cend(),
                                      [](const PendingSave& save) { return !save.error; });
    if (saving >= 2)
        return QStringLiteral("Saving %1 articles…").arg(saving);
    if (saving == 1)
        return QStringLiteral("Saving an article…");
    if (refetching)
        return QStringLiteral("Fetching it again…");
    return std::nullopt;
}

std::optional<QString> statusText(const Library& library)
{
    return statusText(library.pending(), library.importing(), library.refetching());
}

void makeAudio(Library& library, const QString& id)
{
    if (settingText(QStringLiteral("voiceEngine")) == u"none")
        return;
    const auto article = library.article(id);
    if (!article || article->arriving)
        return;
    if (article->lang && !article->lang->isEmpty() && !article->lang->toLower().startsWith(u"en"))
        return;
    requestAudio(*article, library.folder());
}

} // namespace quillmar
