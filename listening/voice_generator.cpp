/*
 * Runs queued jobs on one worker thread, which also holds the speech engine. Callers queue a job
 * through submit and keep its future; work takes jobs out under the mutex but runs them with it
 * released, so more can be queued during a long piece. Destruction lets the running job end and
 * answers the waiting ones empty.
 */
#include "listening/voice_generator.h"

namespace quillmar {

// m_thread is the last member, so the queues, mutex and condition exist before work starts.
VoiceGenerator::VoiceGenerator() : m_thread([this] { work(); }) {}

VoiceGenerator::~VoiceGenerator()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QFuture<std::vector<float>> VoiceGenerator::generate(Priority priority, const QString& text, int speaker, float speed)
{
    return run<std::vector<float>>(priority, [text, speaker, speed](std::unique_ptr<VoiceEngine>& engine) {
        return engine ? engine->generate(text, speaker, speed) : std::vector<float>{};
    });
}

void VoiceGenerator::submit(Priority priority, std::function<void(std::unique_ptr<VoiceEngine>&)> run,
                            std::function<void()> abandon)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            abandon();
            return;
        }
        (priority == Priority::live ? m_live : m_render).push_back({std::move(run), std::move(abandon)});
    }
    m_wake.notify_one();
}

void VoiceGenerator::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_live.empty() || !m_render.empty(); });
            if (m_stopping) {
                for (auto* queue : {&m_live, &m_render}) {
                    for (Job& waiting : *queue)
                        waiting.abandon();
                    queue->clear();
                }
                break;
            }
            // First in, first out within a queue; a rendering's job is taken only while no live
            // one waits.
            auto& queue = m_live.empty() ? m_render : m_live;
            job = std::move(queue.front());
            queue.pop_front();
        }
        job.run(m_engine);
    }
    m_engine.reset();
}

} // namespace quillmar
