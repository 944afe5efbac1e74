#pragma once

#include "listening/voice_engine.h"

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmar {

// The one thread that owns the speech engine. It creates the engine and runs
// generate calls one at a time, so the engine is never entered twice at once
// (nothing promises that it may be). Live pieces wait behind nothing but the
// call already running: they go before every waiting piece of a rendering,
// which submits one piece at a time anyway.
class VoiceGenerator final {
public:
    enum class Priority { live, render };

    VoiceGenerator();
    ~VoiceGenerator();
    VoiceGenerator(const VoiceGenerator&) = delete;
    VoiceGenerator& operator=(const VoiceGenerator&) = delete;

    // Runs `work` on the worker with the current engine (which may be none)
    // and hands back its result (a default value when the generator is
    // destroyed first). The engine may be replaced by the work through the
    // reference it gets.
    template <typename T>
    QFuture<T> run(Priority priority, std::function<T(std::unique_ptr<VoiceEngine>& engine)> work)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        submit(
            priority,
            [promise, work = std::move(work)](std::unique_ptr<VoiceEngine>& engine) {
                promise->addResult(work(engine));
                promise->finish();
            },
            [promise] {
                promise->addResult(T{});
                promise->finish();
            });
        return future;
    }

    // One piece of speech; no samples without an engine.
    QFuture<std::vector<float>> generate(Priority priority, const QString& text, int speaker, float speed);

private:
    struct Job {
        std::function<void(std::unique_ptr<VoiceEngine>&)> run;
        // Answers with an empty result: work still waiting when the
        // generator goes is never run, but whoever awaits it gets an answer.
        std::function<void()> abandon;
    };
    void submit(Priority priority, std::function<void(std::unique_ptr<VoiceEngine>&)> run,
                std::function<void()> abandon);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_live;
    std::deque<Job> m_render;
    bool m_stopping = false;
    std::unique_ptr<VoiceEngine> m_engine; // touched on the worker only
    std::thread m_thread;
};

} // namespace quillmar
