#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace quillmar::testing {

// Keeps every worker of the shared thread pool busy until release() or the
// end of the scope, so work handed to a worker meanwhile waits for it: a
// test sees what the program shows before that work is done.
class HeldWorkers final {
public:
    // Threads the pool counts as taken (a reserved one, a busy one) are left
    // as they are: waiting for them to start work of ours would never end.
    HeldWorkers()
        : m_count(std::max(0, QThreadPool::globalInstance()->maxThreadCount()
                                  - QThreadPool::globalInstance()->activeThreadCount()))
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_go.acquire();
            });
        }
        m_started.acquire(m_count);
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    ~HeldWorkers() { release(); }

    void release()
    {
        m_go.release(m_count);
        m_count = 0;
    }

private:
    int m_count;
    QSemaphore m_started;
    QSemaphore m_go;
};

} // namespace quillmar::testing
