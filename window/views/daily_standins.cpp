/*
 * Builds the Daily shelf's operations with fetching and keeping replaced by a log line and an
 * answer of no article. Praising, declining, removing and finding a preview still reach the
 * library through a guarded pointer, and do nothing or find nothing once it is destroyed.
 */
#include "window/views/daily_standins.h"

#include "platform/log.h"
#include "store/library.h"
#include "suggestions/daily_shelf.h"

#include <QPointer>

namespace quillmar {

DailyShelfOperations dailyStandins(Library& library)
{
    QPointer<Library> shared = &library;
    DailyShelfOperations operations;
    // Captures nothing and takes the url by value, so the coroutine needs nothing from the
    // function object once it has started.
    operations.fetchPreview = [](QUrl url) -> QCoro::Task<std::optional<Article>> {
        logLine(QStringLiteral("window"), QStringLiteral("no preview fetched for %1").arg(url.toString()));
        co_return std::nullopt;
    };
    operations.keep = [](const DailyRead& read) -> std::optional<Article> {
        logLine(QStringLiteral("window"), QStringLiteral("no preview to keep for %1").arg(read.url.toString()));
        return std::nullopt;
    };
    operations.praise = [shared](const QUrl& url) {
        if (shared)
            praiseDaily(*shared, url);
    };
    operations.decline = [shared](const DailyRead& read) {
        if (shared)
            declineDaily(*shared, read);
    };
    operations.remove = [shared](const QUrl& url) {
        if (shared)
            removeDaily(*shared, url);
    };
    operations.findPreview = [shared](const QUrl& url) -> std::optional<Article> {
        return shared ? findPreview(*shared, url) : std::nullopt;
    };
    return operations;
}

} // namespace quillmar
