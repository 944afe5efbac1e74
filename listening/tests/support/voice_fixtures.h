#pragma once

#include "listening/audio_output.h"
#include "listening/quillmar_voice.h"
#include "listening/voice_engine.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <atomic>

#include <memory>
#include <optional>

namespace quillmar::testing {

// An output that plays nothing: it keeps what is queued until the test says
// a buffer has been heard.
class RecordingOutput final : public AudioOutput {
public:
    struct Buffer {
        qint64 frames = 0;
        bool silent = true;
        Completion done;
    };

    bool opens = true;
    int openedAt = 0;
    float volume = -1;
    int stops = 0;
    bool paused = false;
    QList<qint64> queued; // every buffer's frames, in order, as they came

    bool open(int sampleRate) override
    {
        openedAt = sampleRate;
        return opens;
    }
    void enqueue(QVector<float> samples, Completion done) override;
    void pause() override { paused = true; }
    void resume() override { paused = false; }
    bool isPaused() const override { return paused; }
    void setVolume(float v) override { volume = v; }
    void stop() override;
    qint64 queuedFrames() const override;

    int waiting() const { return int(m_buffers.size()); }
    // The first waiting buffer has been heard. False when none waits.
    bool hearNext();
    void hearAll();

private:
    QList<Buffer> m_buffers;
};

// A voice whose model is "bundled" in a temporary folder and whose engine
// is a FakeVoiceEngine; `installed` false leaves no model at all.
struct FakeVoice {
    explicit FakeVoice(bool installed = true, int sampleRate = 24000, int framesPerCharacter = 100);

    QTemporaryDir folder;
    FakeVoiceEngine* engine = nullptr; // owned by the voice's worker once loaded
    std::unique_ptr<FakeVoiceEngine> pending;
    RecordingOutput output;
    std::unique_ptr<QuillmarVoice> voice;
    std::atomic<int> loads{0};
};

// Runs a task to its end on the event loop and answers its result (which
// need not have a default value, as QCoro::waitFor wants).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); };
    QCoro::waitFor(run());
    return std::move(*out);
}

// Lets the event loop run until `done` holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int deadlineMs = 10000);

} // namespace quillmar::testing
