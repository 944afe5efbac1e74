/*
 * Turns the page on show into an article by way of the address noted at the start, which serves
 * for the article, the host mark and the final state alike.
 */
#include "saving/sign_in_save.h"

#include "saving/extractor.h"
#include "saving/save_link.h"
#include "saving/signed_in.h"

#include <QPointer>
#include <QWebEnginePage>

namespace quillmar {

QCoro::Task<void> saveThisPage(BrowserModel& model, QWebEnginePage* page, Library& library)
{
    if (!page)
        co_return;
    const std::optional<QUrl> noted = model.beginSaving();
    if (!noted)
        co_return;
    // The model may be destroyed during the wait below.
    QPointer<BrowserModel> alive(&model);
    const ExtractResult result = co_await Extractor::extractShownPage(page);
    if (!alive)
        co_return;
    if (!result.ok()) {
        model.finishSaving(SaveState::failed(result.error().message));
        co_return;
    }
    addExtracted(library, result.value(), *noted);
    markSignedIn({noted->host()});
    model.finishSaving(SaveState::saved(*noted));
}

} // namespace quillmar
