#include "listening/own_voice_route.h"
#include "listening/sherpa_voice.h"
#include "listening/speaker.h"
#include "listening/tests/support/speaker_fakes.h"
#include "listening/tests/support/voice_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::FakeVoice;
using testing::waitUntil;

struct Heard {
    QList<int> blocks;
    int ends = 0;
    QStringList failures;
};

void read(OwnVoiceRoute& route, Heard& heard, QStringList blocks, double speed = 1)
{
    route.readAloud(
        blocks, 0, 6, speed, [&heard](int block) { heard.blocks << block; }, [&heard] { ++heard.ends; },
        [&heard](const QString& reason) { heard.failures << reason; });
}

TEST(OwnVoiceRoute, ReadsPausesAndEndsThroughTheVoice)
{
    FakeVoice fake;
    OwnVoiceRoute route(*fake.voice);
    EXPECT_TRUE(route.ready());
    Heard heard;
    read(route, heard, {QStringLiteral("Hello there.")}, 2);
    ASSERT_TRUE(waitUntil([&] { return fake.output.waiting() == 1; }));
    EXPECT_EQ(heard.blocks, QList<int>{0});
    ASSERT_FALSE(fake.engine->calls().isEmpty());
    EXPECT_EQ(fake.engine->calls().first().speaker, 6);
    EXPECT_FLOAT_EQ(fake.engine->calls().first().speed, 2 * 0.92f); // the title's pace, doubled
    route.pause();
    EXPECT_TRUE(fake.output.isPaused());
    route.resume();
    EXPECT_FALSE(fake.output.isPaused());
    fake.output.hearAll();
    EXPECT_EQ(heard.ends, 1);
    EXPECT_TRUE(heard.failures.isEmpty());
}

TEST(OwnVoiceRoute, AFailureReachesOnlyTheCurrentReading)
{
    FakeVoice missing(false);
    OwnVoiceRoute route(*missing.voice);
    EXPECT_FALSE(route.ready());
    Heard heard;
    read(route, heard, {QStringLiteral("Hello.")});
    ASSERT_TRUE(waitUntil([&] { return !heard.failures.isEmpty(); }));
    EXPECT_EQ(heard.failures, QStringList{QStringLiteral("The voice could not be loaded.")});
    EXPECT_EQ(heard.ends, 0);

    // A failure already reported, or one the voice reports after the
    // reading was stopped, calls nothing more.
    emit missing.voice->readingFailed(QStringLiteral("again"));
    EXPECT_EQ(heard.failures.size(), 1);
    FakeVoice fake;
    OwnVoiceRoute live(*fake.voice);
    Heard stopped;
    read(live, stopped, {QStringLiteral("Hello.")});
    live.stopReading();
    emit fake.voice->readingFailed(QStringLiteral("late"));
    EXPECT_TRUE(stopped.failures.isEmpty());
    EXPECT_EQ(stopped.ends, 0);
    ASSERT_TRUE(waitUntil([&] { return fake.voice->loaded(); })); // nothing left in flight
}

// The speaker over a built-in voice whose model is in `model` (the bundle's
// place), an English article on the page and a system voice beside it.
struct ListenWorld {
    ListenWorld(const QString& model, const QString& voices, QList<VoiceFilePin> pins,
                QuillmarVoice::EngineLoader loader)
        : voice(VoicePlaces{model, voices, std::move(pins)}, VoiceSource{}, std::move(loader)), route(voice),
          system(log), speaker(SpeakerRoutes{{}, nullptr, &route, &system})
    {
        voice.setOutput(&output);
        system.installed << SystemVoiceInfo{"gmw/en", "English", "en-gb", 2, {"en"}};
        speaker.setPage(SpeakerPage{[](auto done) { done({"Title", "First paragraph.", "Second."}, 1); },
                                    [this](int block) { log.marks << block; }});
        QObject::connect(&speaker, &Speaker::changed, [this] {
            if (const auto notice = speaker.takeNotice())
                notices << *notice;
        });
        speaker.keepAudio = [this](const QString& id) { kept << id; };
        Article article;
        article.id = "a";
        article.lang = "en";
        speaker.article = article;
    }

    QuillmarVoice voice;
    testing::RecordingOutput output;
    OwnVoiceRoute route;
    testing::SpeakerLog log;
    testing::FakeSystemSpeech system;
    Speaker speaker;
    QStringList notices;
    QStringList kept;
};

const QString kNotLoaded = "Quillmar's voice could not be loaded, so the system voice reads instead.";

// An installed model whose speech library is not where the program looks,
// as an install that left it out: Listen on an English article reads it with
// the system voice and says why, once.
TEST(OwnVoiceRoute, AVoiceWhoseLibraryCannotLoadLeavesEnglishToTheSystemVoice)
{
    QTemporaryDir folder;
    const QString model = folder.filePath("bundle/model");
    QDir().mkpath(model);
    QFile(model + "/vocoder.int8.onnx").open(QIODevice::WriteOnly);
    const QString library = folder.filePath("lib/quillmar/sherpa-onnx/libsherpa-onnx-c-api.so");
    ListenWorld w(model, folder.filePath("voices"), {},
                  [library](const QString& at) { return createSherpaVoice(at, false, library); });

    ASSERT_TRUE(w.route.ready());
    w.speaker.toggle(QStringLiteral("en"));
    ASSERT_TRUE(waitUntil([&] { return !w.system.spoken.isEmpty(); }));
    EXPECT_EQ(w.notices, QStringList{kNotLoaded});
    EXPECT_EQ(w.system.spoken.size(), 2) << "from the page's first block";
    EXPECT_EQ(w.system.spoken[0].voice, "gmw/en");
    EXPECT_EQ(w.speaker.state(), Speaker::State::speaking);
    EXPECT_FALSE(w.speaker.usingOwn());
    EXPECT_FALSE(w.speaker.wantsVoice());
    EXPECT_TRUE(w.kept.isEmpty()) << "no audio file is asked of a voice that did not load";

    // The next Listen goes to the system voice at once, asks for no audio
    // file the voice could not make, and says nothing more.
    w.speaker.stop();
    w.system.spoken.clear();
    w.speaker.toggle(QStringLiteral("en"));
    EXPECT_EQ(w.speaker.state(), Speaker::State::speaking);
    // Worded for the voice on a worker, then given to it.
    ASSERT_TRUE(waitUntil([&] { return !w.system.spoken.isEmpty(); }));
    EXPECT_EQ(w.system.spoken.size(), 2);
    EXPECT_TRUE(w.kept.isEmpty());
    EXPECT_EQ(w.notices.size(), 1);
    EXPECT_EQ(w.output.queued.size(), 0) << "the built-in voice made no sound";
    w.speaker.stop();
}

// A model shipped with the program whose files are damaged (a broken copy,
// an interrupted install): the speech library ends the process on such
// files, so Listen must never hand them over. English is read by the system
// voice, as when the library is missing.
TEST(OwnVoiceRoute, ADamagedModelNeverReachesTheSpeechLibrary)
{
    const struct {
        const char* name;
        QByteArray config; // tts.json; empty: zeros of its pinned size
    } cases[] = {
        {"a configuration without its sections", "{}"},
        {"every file its pinned size, with other bytes", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString model = folder.filePath("bundle/model");
        QDir().mkpath(model);
        for (const VoiceFilePin& pin : pinnedVoiceFiles()) {
            QFile file(model + u'/' + pin.name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (pin.name == u"tts.json" && !c.config.isEmpty())
                file.write(c.config);
            else
                ASSERT_TRUE(file.resize(pin.size)); // sparse: no disk is spent
        }
        std::atomic<int> engines{0};
        ListenWorld w(model, folder.filePath("voices"), pinnedVoiceFiles(), [&engines](const QString& at) {
            ++engines;
            return createSherpaVoice(at);
        });

        ASSERT_TRUE(w.route.ready());
        w.speaker.toggle(QStringLiteral("en"));
        ASSERT_TRUE(waitUntil([&] { return !w.system.spoken.isEmpty(); }));
        EXPECT_EQ(engines, 0);
        EXPECT_EQ(w.notices, QStringList{kNotLoaded});
        EXPECT_EQ(w.system.spoken.size(), 2);
        EXPECT_EQ(w.speaker.state(), Speaker::State::speaking);
        EXPECT_TRUE(w.kept.isEmpty());
        w.speaker.stop();
    }
}

} // namespace
} // namespace quillmar
