// The built-in voice's two costs the listener feels: how soon a live reading
// hands its first piece to the engine, and how fast an article's file is
// encoded once the speech has been made.
#include "listening/audio_output.h"
#include "listening/audio_render.h"
#include "listening/quillmar_voice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

QStringList articleOf(int words)
{
    const QString sentence = QStringLiteral("The harbour wall was built that winter by men who had never seen the sea. ");
    QStringList blocks{QStringLiteral("The long road home: how one town rebuilt")};
    int written = 0;
    while (written < words) {
        blocks << sentence.repeated(5).trimmed();
        written += 14 * 5;
    }
    return blocks;
}

// From readAloud to the first piece handed to the engine (no output: the
// reading stops there).
void BM_LiveStart(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString bundled = folder.path() + QStringLiteral("/model");
    QDir().mkpath(bundled);
    QFile(bundled + QStringLiteral("/vocoder.int8.onnx")).open(QIODevice::WriteOnly);
    QuillmarVoice voice(VoicePlaces{bundled, folder.path()}, VoiceSource{}, [](const QString&) {
        return Result<std::unique_ptr<VoiceEngine>, QString>(std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
    });
    // Loading is not part of the start measured here.
    bool loaded = false;
    auto loading = [&]() -> QCoro::Task<> {
        auto task = voice.load();
        loaded = bool(co_await std::move(task));
    };
    QCoro::waitFor(loading());
    if (!loaded) {
        state.SkipWithError("the fake voice did not load");
        return;
    }
    const QStringList blocks = articleOf(int(state.range(0)));
    const int from = int(state.range(1));
    bool submitted = false;
    QObject::connect(&voice, &QuillmarVoice::pieceSubmitted, [&] { submitted = true; });
    // No output: the reading fails to start its sound, so measure up to the
    // piece instead by giving it one that always opens.
    class Silent final : public AudioOutput {
    public:
        bool open(int) override { return true; }
        void enqueue(QVector<float>, Completion) override {}
        void pause() override {}
        void resume() override {}
        bool isPaused() const override { return false; }
        void setVolume(float) override {}
        void stop() override {}
        qint64 queuedFrames() const override { return 0; }
    } silent;
    voice.setOutput(&silent);
    for (auto _ : state) {
        submitted = false;
        voice.readAloud(blocks, from, 6, {}, {}, 1);
        QDeadlineTimer deadline(5000);
        while (!submitted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        voice.stopReading();
    }
}
BENCHMARK(BM_LiveStart)->Args({1000, 0})->Args({1000, 40})->Args({10000, 0})->Args({10000, 40})->Unit(benchmark::kMillisecond);

// 20 minutes of mono speech at 44.1 kHz through the renderer's file writing.
void BM_RenderEncode(benchmark::State& state)
{
    QTemporaryDir folder;
    const int rate = 44100;
    QList<VoicePiece> pieces;
    QStringList blocks;
    // Pieces of 4 s each with 0.4 s pauses between them: 20 minutes.
    for (int b = 0; b < 273; ++b) {
        blocks << QStringLiteral("A paragraph long enough to count as prose, past eighty-nine characters in all, as most are.");
        pieces.append({b, QStringLiteral("piece")});
    }
    FakeVoiceEngine engine(rate, 4 * rate / 5);
    double seconds = 0;
    for (auto _ : state) {
        const auto sound = renderAudioFile(pieces, blocks, rate,
                                           [&](const VoicePiece& p, float s) { return engine.generate(p.text, 6, s); },
                                           folder.path() + QStringLiteral("/a.m4a.part"));
        if (!sound) {
            state.SkipWithError("the file could not be written");
            return;
        }
        seconds = double(sound->frames) / rate;
    }
    state.counters["sound_s"] = seconds;
    // How many times faster than it plays, by the wall clock.
    state.counters["x_real_time"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
// By the wall clock: the file is encoded on a thread of its own.
BENCHMARK(BM_RenderEncode)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
