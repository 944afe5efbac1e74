// Decoding and stretching an audio file, as the player does on its worker.
#include "listening/audio_decoder.h"
#include "listening/tests/support/aac_file.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Ten minutes of mono AAC at the voice's rate, made once.
const QString& tenMinuteFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("ten-minutes.m4a"));
        quillmar::testing::writeToneFile(path, 600, 440);
        return path;
    }();
    return file;
}

void BM_PlayerDecodeTempo(benchmark::State& state)
{
    const QString& file = tenMinuteFile();
    qint64 samples = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        quillmar::AudioDecoder decoder;
        if (!decoder.open(file) || !decoder.restart(0, 1.5)) {
            state.SkipWithError("the file does not open");
            return;
        }
        for (;;) {
            const quillmar::DecodedChunk chunk = decoder.next(0.25);
            samples += chunk.samples.size();
            benchmark::DoNotOptimize(chunk.samples.constData());
            if (chunk.end || !chunk.error.isEmpty())
                break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["output_seconds"] = double(samples) / double(state.iterations()) / 22050.0;
    // Seconds of audio made for each second of work.
    state.counters["times_real_time"] = 600.0 * double(state.iterations()) / seconds;
}
BENCHMARK(BM_PlayerDecodeTempo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
