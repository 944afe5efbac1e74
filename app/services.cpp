#include "app/services.h"

#include "platform/log.h"
#include "reader/highlights_export.h"
#include "saving/extractor_cookies.h"
#include "saving/refetch.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QCoroTask>

namespace quillmar {
namespace {

QCoro::Task<> runStart(QPointer<Library> library)
{
    co_await library->start();
    if (!library)
        co_return;
    const QStringList drained = library->drainInbox();
    if (!drained.isEmpty())
        logLine(QStringLiteral("library"), QStringLiteral("took in %1 article(s) from the browsers").arg(drained.size()));
    library->watchInbox({});
}

} // namespace

void connectServices(Library& library)
{
    connectSavingHooks(library);
    library.hooks().checkNewsletterSession = [] { noteNewsletterSession(ProfileCookies::shared().all()); };
    library.hooks().highlightsChanged = [](const Article& article) { writeHighlightsFile(article); };
}

void startLibrary(Library& library)
{
    // Fire and forget: the task lives on the event loop until it ends.
    runStart(QPointer<Library>(&library));
}

} // namespace quillmar
