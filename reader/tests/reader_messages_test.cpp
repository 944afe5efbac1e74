/*
 * Feeds JSON message texts to handleReaderMessageText and checks what each one sets off:
 * callbacks, services or posted notifications. A Recorder turns these effects into lines of text,
 * so the whole outcome of a message compares as one list, order included. The tables pair a
 * message with its expected lines, and an empty list means the message must be dropped without
 * effect. The lines are read as soon as the call returns, so the effects have to happen within it.
 * The last test does without the Recorder and passes handlers that are not set.
 */
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "reader/reader_messages.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Records every callback and service call as one line of text.
struct Recorder {
    QStringList calls;
    ReaderCallbacks callbacks;
    ReaderServices services;
    // Context object of the connection to the shared notification center: the connection ends with
    // it, so a post after this Recorder is gone cannot reach freed memory. Declared last, it is
    // destroyed first, while calls still exists.
    QObject receiver;

    // The lambdas hold this, so a Recorder must stay where it was built. Its QObject member
    // already rules out copying and moving.
    Recorder()
    {
        callbacks.onEnd = [this](const QString& id) { calls << "end " + id; };
        callbacks.onProgress = [this](const QString& id, double f, const std::optional<QString>& place) {
            // A missing place is written as "-", which tells it from a place with text: "progress
            // a 0.5 -" against "progress a 0.5 4:0.123".
            calls << QString("progress %1 %2 %3").arg(id).arg(f).arg(place.value_or("-"));
        };
        callbacks.onArchive = [this](const QString& id) { calls << "archive " + id; };
        callbacks.onKeep = [this](const QString& id) { calls << "keep " + id; };
        callbacks.onGood = [this](const QString& id) { calls << "good " + id; };
        callbacks.onNav = [this](int step) { calls << QString("nav %1").arg(step); };
        callbacks.onHighlights = [this](const QString& id, const QList<Highlight>& list) {
            calls << QString("highlights %1 %2").arg(id).arg(list.size());
        };
        callbacks.onShare = [this](const QString& id, const QuoteSelection& q) {
            // The four strings go in with one arg call, which fills all the markers at once, so a
            // "%2" inside a quote would not be taken for a marker.
            calls << QString("share %1 %2|%3|%4").arg(id, q.text, q.before, q.after);
        };
        callbacks.onChrome = [this](bool show) { calls << QString("chrome %1").arg(show); };
        callbacks.onContents = [this](const QList<Heading>& h) { calls << QString("contents %1").arg(h.size()); };
        callbacks.onSection = [this](int index) { calls << QString("section %1").arg(index); };
        services.jumpToBlock = [this](int block) { calls << QString("jump %1").arg(block); };
        services.addTag = [this](const QString& id, const QString& tag) { calls << "addTag " + id + " " + tag; };
        services.declineTag = [this](const QString& id, const QString& tag) { calls << "decline " + id + " " + tag; };
        services.libraryChanged = [this] { calls << "changed"; };
        services.copyText = [this](const QString& text) { calls << "copy " + text; };
        QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, &receiver,
                         [this](const QString& name, const QVariant& object, const QVariantMap& info) {
                             QString line = "post " + name;
                             // A string object shows in the line; an object of another type leaves
                             // no trace there, so such a post is checked by its name alone.
                             if (object.typeId() == QMetaType::QString)
                                 line += " " + object.toString();
                             // The slash stands even when the info has no language, which is why
                             // the translate case ends in "Bonjour/".
                             if (!info.isEmpty())
                                 line += " " + info.value("text").toString() + "/" + info.value("lang").toString();
                             calls << line;
                         });
    }

    QStringList handle(const char* json)
    {
        // One Recorder serves a whole table, so the lines of the message before must go first.
        calls.clear();
        const bool ready = handleReaderMessageText(QString::fromUtf8(json), callbacks, services);
        // Readiness comes back as the return value, not through a callback; as a line of its own
        // it fits the same comparison.
        if (ready)
            calls << "ready";
        return calls;
    }
};

} // namespace

TEST(ReaderMessages, EachTypeReachesItsCallback)
{
    Recorder r;
    struct Case { const char* json; QStringList expected; };
    // The rows fix how strict each field is. An id must be a string, and fraction and the index of
    // speakFrom must be numbers, or the message is dropped. Other gaps have a fallback: nav
    // without dir gives 1, chrome without a boolean show gives 1, section without an index gives
    // -1, and a place without a block is left out while the progress still counts. An empty
    // highlights list is reported with size 0, but a missing list is not reported.
    const std::vector<Case> cases = {
        {R"({"type":"ready"})", {"ready"}},
        {R"({"type":"end","id":"a"})", {"end a"}},
        {R"({"type":"end","id":3})", {}},
        {R"({"type":"progress","id":"a","fraction":0.5,"place":{"block":4,"offset":0.1234}})", {"progress a 0.5 4:0.123"}},
        {R"({"type":"progress","id":"a","fraction":0.5,"place":{"offset":0.1}})", {"progress a 0.5 -"}},
        {R"({"type":"progress","id":"a","place":{"block":1}})", {}},
        {R"({"type":"progress","id":"a","fraction":"0.5"})", {}},
        {R"({"type":"archive","id":"a"})", {"archive a"}},
        {R"({"type":"keep","id":"preview-a"})", {"keep preview-a"}},
        {R"({"type":"good","id":"preview-a"})", {"good preview-a"}},
        {R"({"type":"nav","dir":"previous"})", {"nav -1"}},
        {R"({"type":"nav","dir":"next"})", {"nav 1"}},
        {R"({"type":"nav"})", {"nav 1"}},
        {R"({"type":"speakFrom","index":7})", {"jump 7"}},
        {R"({"type":"speakFrom","index":"7"})", {}},
        {R"({"type":"highlights","id":"a","list":[{"t":"x"},{"n":1}]})", {"highlights a 1"}},
        {R"({"type":"highlights","id":"a","list":[]})", {"highlights a 0"}},
        {R"({"type":"highlights","id":"a"})", {}},
        {R"({"type":"share","id":"a","text":"q","before":"b"})", {"share a q|b|"}},
        {R"({"type":"share","id":"a"})", {}},
        {R"({"type":"chrome"})", {"chrome 1"}},
        {R"({"type":"chrome","show":false})", {"chrome 0"}},
        {R"({"type":"chrome","show":"no"})", {"chrome 1"}},
        {R"({"type":"contents","headings":[{"text":"A"}]})", {"contents 1"}},
        {R"({"type":"contents"})", {"contents 0"}},
        {R"({"type":"section","index":2})", {"section 2"}},
        {R"({"type":"section"})", {"section -1"}},
        {R"({"type":"copy","text":"hello"})", {"copy hello"}},
        {R"({"type":"copy"})", {}},
        {R"({"type":"translate","text":"Bonjour"})", {"post quillmar.translateSelection Bonjour/"}},
        {R"({"type":"key","key":"n"})", {"post vorrel.saveLink"}},
        {R"({"type":"key","key":"f","ctrl":true})", {}},
        {R"({"type":"key","key":"f","ctrl":false})", {"post vorrel.readerCommand"}},
        {R"({"type":"unknown","id":"a"})", {}},
        {R"({"id":"a"})", {}},
        {R"({"type":5})", {}},
        {R"(["end"])", {}},
        {R"(not json)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.handle(c.json), c.expected) << c.json;
}

TEST(ReaderMessages, TagActs)
{
    Recorder r;
    struct Case { const char* json; QStringList expected; };
    // Adding, declining and editing need an id, showing a tag does not, and a message with an id
    // but no act opens editing. Decline takes several names split at "|" and skips the empty ones:
    // "a||b|" gives two declines, for a and b, and then a single "changed" after both.
    const std::vector<Case> cases = {
        {R"({"type":"tag","id":"a","act":"add","name":"science"})", {"addTag a science"}},
        {R"({"type":"tag","act":"add","name":"science"})", {}},
        {R"({"type":"tag","act":"show","name":"science"})", {"post quillmar.showTag science"}},
        {R"({"type":"tag","id":"a","act":"decline","name":"a||b|"})", {"decline a a", "decline a b", "changed"}},
        {R"({"type":"tag","act":"decline","name":"a"})", {}},
        {R"({"type":"tag","id":"a","act":"edit"})", {"post quillmar.editTags a"}},
        {R"({"type":"tag","id":"a"})", {"post quillmar.editTags a"}},
        {R"({"type":"tag","act":"whatever"})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.handle(c.json), c.expected) << c.json;
}

TEST(ReaderMessages, MissingServicesAreSkipped)
{
    // A live library may not exist: an empty service must not crash.
    ReaderCallbacks none;
    ReaderServices services;
    // Cleared by hand, so the two are empty here whatever a newly built ReaderServices holds.
    services.addTag = nullptr;
    services.copyText = nullptr;
    // The messages are complete, so none is dropped for a missing field before its handler is
    // looked up. The result is false because none of them is "ready".
    for (const char* json : {R"({"type":"tag","id":"a","act":"add","name":"x"})", R"({"type":"copy","text":"x"})",
                             R"({"type":"end","id":"a"})", R"({"type":"speakFrom","index":1})"})
        EXPECT_FALSE(handleReaderMessageText(json, none, services)) << json;
}
