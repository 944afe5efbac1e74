/*
 * Tests how voice work is ordered, using a fake engine, and how the real speech library is opened
 * and given its paths. The generator test holds the engine inside one call with two semaphores,
 * queues more work behind it, then checks the order in which the engine saw the texts. The library
 * tests share a fixture that skips them where the library cannot be used. One of them points file
 * descriptor 2 at a temporary file and compares the library's own log with the model paths.
 */
#include "listening/sherpa_voice.h"
#include "listening/voice_generator.h"
#include "listening/voice_model.h"

#include <QDir>
#include <QFile>
#include <QFutureSynchronizer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmar {
namespace {

TEST(VoiceGenerator, ALivePieceOvertakesWaitingRenderingAndTheEngineIsEnteredOnceAtATime)
{
    auto owned = std::make_unique<FakeVoiceEngine>();
    // The raw pointer still reaches the engine after ownership has moved into the generator's
    // slot; its recorded calls are read through it.
    FakeVoiceEngine* engine = owned.get();
    QSemaphore entered, release;
    engine->setOnEnter([&](const QString& text) {
        if (text == u"render 0") {
            // `entered` tells the test that the engine is busy and `release` keeps it so. Other
            // texts pass straight through.
            entered.release();
            release.acquire();
        }
    });
    VoiceGenerator generator;
    generator.run<bool>(VoiceGenerator::Priority::live, [&](std::unique_ptr<VoiceEngine>& slot) {
        slot = std::move(owned);
        return true;
    }).waitForFinished();

    QList<QFuture<std::vector<float>>> futures;
    futures << generator.generate(VoiceGenerator::Priority::render, QStringLiteral("render 0"), 6, 1);
    entered.acquire(); // the first rendering piece is inside the engine
    // Both wait while the engine is held, the render first, so arrival order alone would put
    // "live" last.
    futures << generator.generate(VoiceGenerator::Priority::render, QStringLiteral("render 1"), 6, 1);
    futures << generator.generate(VoiceGenerator::Priority::live, QStringLiteral("live"), 6, 1);
    release.release();
    for (auto& future : futures)
        future.waitForFinished();
    QStringList order;
    for (const auto& call : engine->calls())
        order << call.text;
    EXPECT_EQ(order, (QStringList{QStringLiteral("render 0"), QStringLiteral("live"), QStringLiteral("render 1")}));
    // Index 2 is the live piece: asked for third, made second.
    EXPECT_EQ(futures[2].result().size(), size_t(4 * 100));

    // Many callers from many threads still meet one call at a time.
    QList<QFuture<std::vector<float>>> many;
    for (int i = 0; i < 40; ++i)
        many << generator.generate(i % 2 ? VoiceGenerator::Priority::live : VoiceGenerator::Priority::render,
                                   QStringLiteral("piece %1").arg(i), 6, 1);
    for (auto& future : many)
        future.waitForFinished();
    EXPECT_EQ(engine->mostAtOnce(), 1);
}

// Captures what the process writes to its standard error while it lives.
class StandardError {
public:
    StandardError()
    {
        file.open();
        fflush(stderr);
        // Working on the descriptor rather than a C++ stream also catches what a C library prints.
        // The flush before it keeps text already buffered out of the file.
        saved = dup(2);
        dup2(file.handle(), 2);
    }
    ~StandardError() { restore(); }
    QByteArray text()
    {
        // Flushes the last output into the file before it is read, and gives later test messages
        // the real standard error again.
        restore();
        QFile read(file.fileName());
        read.open(QIODevice::ReadOnly);
        return read.readAll();
    }

private:
    void restore()
    {
        // -1 marks the work as done, so the destructor does nothing after text().
        if (saved < 0)
            return;
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

class SherpaLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (underAddressSanitizer())
            GTEST_SKIP() << "the speech library is not built for the address sanitizer";
        if (!QFile::exists(sherpaLibraryPath()))
            GTEST_SKIP() << "the speech library is not in the bundle";
    }
};

TEST_F(SherpaLibrary, TheBundledLibraryIsThePinnedVersion)
{
    const auto opened = openSherpaLibrary();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ(opened->version, QStringLiteral("1.13.8"));
    const auto missing = openSherpaLibrary(QStringLiteral("/nonexistent/libsherpa-onnx-c-api.so"));
    EXPECT_FALSE(missing);
}

TEST_F(SherpaLibrary, EveryPathReachesItsPlaceAndMissingFilesFailWithoutEndingTheProcess)
{
    QTemporaryDir folder;
    StandardError captured;
    const auto made = createSherpaVoice(folder.path() + QStringLiteral("/marker"), true);
    const QByteArray log = captured.text();
    ASSERT_FALSE(made);
    // The library names each member beside the path it was given.
    const char* members[] = {"duration_predictor", "text_encoder", "vector_estimator", "vocoder",
                             "tts_json", "unicode_indexer", "voice_style"};
    for (int i = 0; i < 7; ++i) {
        // Pairs member i with model file i, so two paths swapped in either list fail here.
        const QByteArray expected = QByteArray(members[i]) + "=\"" + QFile::encodeName(folder.path())
                                  + "/marker/" + voiceModelFiles()[i].toUtf8() + "\"";
        EXPECT_TRUE(log.contains(expected)) << members[i] << "\n" << log.toStdString();
    }
    EXPECT_TRUE(log.contains("num_threads=4")) << log.toStdString();
}

} // namespace
} // namespace quillmar
