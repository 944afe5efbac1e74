/*
 * Builds the set of callables through which the Daily shelf acts on the library's suggestions and
 * previews. They share one guarded pointer to the library, so a call that comes after the library
 * is destroyed does nothing or answers with no article. Fetching is the one asynchronous operation
 * and runs as a coroutine; the others forward straight to the library's functions.
 */
#include "window/views/daily_operations.h"

#include "store/library.h"
#include "suggestions/daily_previews.h"
#include "suggestions/daily_shelf.h"

#include <QPointer>

namespace quillmar {
namespace {

// A free coroutine with its arguments by value: the function object that
// starts it may be gone before the fetch ends.
QCoro::Task<std::optional<Article>> fetchShelfPreview(QPointer<Library> library, QUrl url)
{
    if (!library)
        co_return std::nullopt;
    auto fetch = fetchPreview(*library, url);
    co_return co_await fetch;
}

} // namespace

DailyShelfOperations dailyOperations(Library& library)
{
    // The pointer turns null when the library is destroyed, where a captured reference would
    // dangle in callables that may live longer.
    QPointer<Library> shared = &library;
    DailyShelfOperations operations;
    operations.fetchPreview = [shared](QUrl url) { return fetchShelfPreview(shared, std::move(url)); };
    operations.keep = [shared](const DailyRead& read) -> std::optional<Article> {
        return shared ? keepDaily(*shared, read.url) : std::nullopt;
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
