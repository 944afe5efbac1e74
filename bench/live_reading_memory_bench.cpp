// What live reading of a long article costs in memory: a 50,000-word article
// (an EPUB import makes such) read for a minute by the built-in voice over a
// fast fake engine, and by the system voice, each into an output that plays
// in real time; and by the system voice, a 200,000-character paragraph (a
// book's run-on chapter, a pasted transcript). Generation must stay a
// bounded distance ahead of what is heard, so the peak growth stays small
// however long the article or its paragraphs are.
#include "bench/process_memory.h"
#include "listening/audio_output.h"
#include "listening/espeak_speech.h"
#include "listening/quillmar_voice.h"
#include "listening/speaker.h"

#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <deque>

namespace {

using namespace quillmar;

constexpr int kWords = 50'000;
constexpr int kSeconds = 60;

QStringList longArticle()
{
    const QString sentence = QStringLiteral("The harbour wall was built that winter by men who had never seen the sea. ");
    QStringList blocks{QStringLiteral("The long road home: how one town rebuilt")};
    for (int written = 0; written < kWords; written += 14 * 5)
        blocks << sentence.repeated(5).trimmed();
    return blocks;
}

using bench::statusKB;
using bench::resetPeakMemory;

// Plays nothing, but takes the samples as a sound card would: as many frames
// a second as its rate, each buffer heard once its last frame has gone.
class RealTimeOutput final : public AudioOutput {
public:
    RealTimeOutput()
    {
        m_clock.setInterval(20);
        QObject::connect(&m_clock, &QTimer::timeout, this, [this] { play(); });
    }
    bool open(int sampleRate) override
    {
        if (sampleRate != m_rate)
            stop();
        m_rate = sampleRate;
        return true;
    }
    void enqueue(QVector<float> samples, Completion done) override
    {
        m_queue.push_back({std::move(samples), std::move(done)});
        if (!m_clock.isActive() && !m_paused) {
            m_since.start();
            m_clock.start();
        }
        m_mostQueued = std::max(m_mostQueued, queuedFrames());
    }
    void pause() override { m_paused = true; }
    void resume() override { m_paused = false; }
    bool isPaused() const override { return m_paused; }
    void setVolume(float) override {}
    void stop() override
    {
        m_clock.stop();
        std::deque<Buffer> dropped;
        dropped.swap(m_queue);
        m_offset = 0;
        for (Buffer& buffer : dropped)
            if (buffer.done)
                buffer.done(Outcome::dropped);
    }
    qint64 queuedFrames() const override
    {
        qint64 frames = -m_offset;
        for (const Buffer& buffer : m_queue)
            frames += buffer.samples.size();
        return frames;
    }
    double mostQueuedSeconds() const { return m_rate ? double(m_mostQueued) / m_rate : 0; }
    // Seconds from `startTiming` to the first sample heard after it; -1 until one is.
    void startTiming()
    {
        m_timing.start();
        m_firstSound = -1;
    }
    double firstSoundSeconds() const { return m_firstSound; }
    double heardSeconds() const { return m_rate ? double(m_heard) / m_rate : 0; }

private:
    struct Buffer {
        QVector<float> samples;
        Completion done;
    };
    void play()
    {
        qint64 due = m_since.restart() * m_rate / 1000;
        if (m_paused)
            return;
        while (due > 0 && !m_queue.empty()) {
            Buffer& front = m_queue.front();
            const qint64 left = front.samples.size() - m_offset;
            const qint64 take = std::min(left, due);
            m_offset += take;
            due -= take;
            m_heard += take;
            if (take > 0 && m_firstSound < 0 && m_timing.isValid())
                m_firstSound = m_timing.elapsed() / 1000.0;
            if (m_offset < front.samples.size())
                break;
            Completion done = std::move(front.done);
            m_queue.pop_front();
            m_offset = 0;
            if (done)
                done(Outcome::heard);
        }
        if (m_queue.empty())
            m_clock.stop();
    }

    std::deque<Buffer> m_queue;
    qint64 m_offset = 0;
    qint64 m_heard = 0;
    qint64 m_mostQueued = 0;
    QTimer m_clock;
    QElapsedTimer m_since;
    QElapsedTimer m_timing;
    double m_firstSound = -1;
    int m_rate = 0;
    bool m_paused = false;
};

// The event loop, as the application's, for this long.
void turnFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(benchmark::State& state, double beforeKB, const RealTimeOutput& output)
{
    state.counters["peak_growth_MB"] = (statusKB("VmHWM") - beforeKB) / 1024;
    state.counters["most_queued_s"] = output.mostQueuedSeconds();
    state.counters["heard_s"] = output.heardSeconds();
}

// The built-in voice over a fake engine that makes a piece in no time.
void BM_LiveReadingMemoryOwnVoice(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString bundled = folder.path() + QStringLiteral("/model");
    QDir().mkpath(bundled);
    QFile(bundled + QStringLiteral("/vocoder.int8.onnx")).open(QIODevice::WriteOnly);
    QuillmarVoice voice(VoicePlaces{bundled, folder.path()}, VoiceSource{}, [](const QString&) {
        return Result<std::unique_ptr<VoiceEngine>, QString>(std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
    });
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
    RealTimeOutput output;
    voice.setOutput(&output);
    const QStringList blocks = longArticle();
    const double before = statusKB("VmRSS");
    resetPeakMemory();
    for (auto _ : state) {
        voice.readAloud(blocks, 0, 6, {}, {}, 1);
        turnFor(kSeconds);
        voice.stopReading();
    }
    report(state, before, output);
}
BENCHMARK(BM_LiveReadingMemoryOwnVoice)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The system voice (espeak-ng, itself fast) through the listening controller,
// as Listen reads an article with it.
void BM_LiveReadingMemorySystemVoice(benchmark::State& state)
{
    RealTimeOutput output;
    EspeakSpeech speech(output);
    speech.waitUntilReady(); // the engine starts before the measure
    const QStringList blocks = longArticle();
    SpeakerPage page;
    page.speakableBlocks = [&](std::function<void(const QStringList&, int)> done) { done(blocks, 0); };
    Speaker speaker(SpeakerRoutes{page, nullptr, nullptr, &speech});
    const double before = statusKB("VmRSS");
    resetPeakMemory();
    for (auto _ : state) {
        speaker.speakWithSystemVoice(QStringLiteral("en"), std::nullopt);
        turnFor(kSeconds);
        speaker.stop();
    }
    report(state, before, output);
}
BENCHMARK(BM_LiveReadingMemorySystemVoice)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The event loop until the output has sounded since its timing started.
void turnUntilSound(const RealTimeOutput& output)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (output.firstSoundSeconds() >= 0)
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
}

// One 200,000-character paragraph of sentences under its title, read by the
// system voice for a minute; then a Stop two seconds into it, and the next
// article's first sound.
void BM_LiveReadingMemorySystemVoiceLongParagraph(benchmark::State& state)
{
    RealTimeOutput output;
    EspeakSpeech speech(output);
    speech.waitUntilReady();
    const QString sentence = QStringLiteral("The ferry kept its hours through the storm, and the town, which had "
                                            "waited all week for news, gathered on the quay to meet it. ");
    QString paragraph;
    while (paragraph.size() < 200'000)
        paragraph += sentence;
    QStringList blocks{QStringLiteral("A chapter that never breaks"), paragraph.trimmed()};
    SpeakerPage page;
    page.speakableBlocks = [&](std::function<void(const QStringList&, int)> done) { done(blocks, 1); };
    Speaker speaker(SpeakerRoutes{page, nullptr, nullptr, &speech});
    const double before = statusKB("VmRSS");
    resetPeakMemory();
    double firstSound = -1;
    double afterStop = -1;
    for (auto _ : state) {
        output.startTiming();
        speaker.speakWithSystemVoice(QStringLiteral("en"), std::nullopt);
        turnFor(kSeconds);
        firstSound = output.firstSoundSeconds();
        speaker.stop();
        // Listen again, Stop two seconds in, while the paragraph is still
        // being made, and listen to the next article.
        speaker.speakWithSystemVoice(QStringLiteral("en"), std::nullopt);
        turnFor(2);
        speaker.stop();
        const QStringList paragraphBlocks = blocks;
        blocks = QStringList{QStringLiteral("The next article"), QStringLiteral("It begins at once.")};
        output.startTiming();
        speaker.speakWithSystemVoice(QStringLiteral("en"), std::nullopt);
        turnUntilSound(output);
        afterStop = output.firstSoundSeconds();
        speaker.stop();
        blocks = paragraphBlocks;
    }
    report(state, before, output);
    state.counters["first_sound_s"] = firstSound;
    state.counters["after_stop_first_sound_s"] = afterStop;
}
BENCHMARK(BM_LiveReadingMemorySystemVoiceLongParagraph)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
