#pragma once

#include "platform/background_work.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillmar::testing {

// Keeps every worker of a thread pool (the program's background pool unless
// another is named) busy until release() or the end of the scope, so work
// handed to a worker meanwhile waits for it: a test sees what the program
// shows before that work is done.
class HeldWorkers final {
public:
    // Threads the pool counts as taken (a reserved one, a busy one) are left
    // as they are: waiting for them to start work of ours would never end.
    explicit HeldWorkers(QThreadPool* pool = &backgroundPool())
        : m_gate(std::make_shared<Gate>())
    {
        const int count = std::max(0, pool->maxThreadCount() - pool->activeThreadCount());
        // Each worker keeps the gate alive: one let go as this object ends
        // may not have woken yet.
        for (int i = 0; i < count; ++i)
            pool->start([gate = m_gate] { gate->hold(); });
        m_gate->waitUntilHeld(count);
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    ~HeldWorkers() { release(); }

    void release() { m_gate->open(); }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool opened = false;

        void hold()
        {
            std::unique_lock lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [this] { return opened; });
        }
        void waitUntilHeld(int count)
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held >= count; });
        }
        void open()
        {
            {
                std::lock_guard lock(mutex);
                opened = true;
            }
            changed.notify_all();
        }
    };
    std::shared_ptr<Gate> m_gate;
};

} // namespace quillmar::testing
