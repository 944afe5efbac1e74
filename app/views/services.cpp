#include "app/views/services.h"

#include "bridges/save/article_placement.h"
#include "follows/follow.h"
#include "listening/audio_maker.h"
#include "listening/own_voice_route.h"
#include "listening/quillmar_voice.h"
#include "listening/sink_output.h"
#include "listening/speaker.h"
#include "listening/views/speakable_page.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/web_profile.h"
#include "reader/highlights_export.h"
#include "reader/views/reader_bridge.h"
#include "saving/audio_request.h"
#include "saving/extractor_cookies.h"
#include "saving/refetch.h"
#include "saving/signed_in.h"
#include "store/library.h"
#include "suggestions/daily_previews.h"
#include "suggestions/state/daily.h"
#include "suggestions/tag_sense.h"

#include <QCoroTask>
#include <QWebEngineView>

namespace quillmar {

Library& appLibrary()
{
    static Library* library = nullptr;
    if (library)
        return *library;
    // The web engine first: starting, it forks its helper process from this
    // one, and a fork taken once the library's articles are in memory makes
    // every later write to them fault and copy.
    webProfile();
    library = Library::makeShared();
    connectServices(*library);
    for (const QString& folder : QStringList{folders::inboxFolder(), library->folder()})
        if (!folder.isEmpty())
            bridge::sweepLeftPlacements(folder);
    return *library;
}

void connectServices(Library& library)
{
    connectSavingHooks(library);
    library.hooks().checkNewsletterSession = [] { noteNewsletterSession(ProfileCookies::shared().all()); };
    library.hooks().highlightsChanged = [](const Article& article) { writeHighlightsFile(article); };
    library.hooks().checkFollows = [&library] { startFollowCheck(library, followSaver(library)); };
    library.hooks().tagsChanged = [](const QString& id) { TagSense::shared().tagsChanged(id); };
    // Each publish of the shelf prepares its previews through the extractor.
    library.daily().setPreparation([&library](QList<QUrl> addresses) { startPreparation(library, std::move(addresses)); });
    connectListening();

    // Saving asks for audio through a function, so it does not hold the maker.
    AudioMaker::shared().setSourceMaker([] { return std::make_unique<SpeakablePage>(); });
    setAudioRequest([](const Article& article, const QString& folder) { AudioMaker::shared().enqueue(article, folder); });
}

void connectListening()
{
    SpeakerPage page;
    page.speakableBlocks = [](std::function<void(const QStringList&, int)> done) {
        ReaderBridge::shared().speakableBlocks(
            [done = std::move(done)](const SpeakableBlocks& reply) { done(reply.blocks, reply.first); });
    };
    page.speaking = [](int block) { ReaderBridge::shared().speaking(block); };
    Speaker::shared().setPage(std::move(page));

    // The built-in voice plays through the same output as audio files.
    QuillmarVoice::shared().setOutput(&sharedAudioOutput());
    // Kept for the process, like the voice and the speaker it joins.
    static auto* ownVoice = new OwnVoiceRoute(QuillmarVoice::shared());
    Speaker::shared().setOwnVoice(ownVoice);
}

SaveFollowedItem followSaver(Library& library)
{
    return guardedFollowSaver(library);
}

} // namespace quillmar
