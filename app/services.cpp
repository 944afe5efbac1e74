/*
 * Leaves the saving hooks to connectSavingHooks and sets two more here as lambdas that capture
 * nothing, so the cookies are read at each session check, not at wiring.
 */
#include "app/services.h"

#include "platform/log.h"
#include "reader/highlights_export.h"
#include "saving/extractor_cookies.h"
#include "saving/refetch.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QCoroTask>

namespace quillmar {

void connectServices(Library& library)
{
    connectSavingHooks(library);
    library.hooks().checkNewsletterSession = [] { noteNewsletterSession(ProfileCookies::shared().all()); };
    library.hooks().highlightsChanged = [](const Article& article) { writeHighlightsFile(article); };
}

} // namespace quillmar
