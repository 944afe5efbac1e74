#include "platform/background_work.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillmar {

QThreadPool& backgroundPool()
{
    // Made once and kept to the process's end: tasks still running at exit
    // hold nothing the main thread needs.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("quillmar background"));
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

void shareWork(QThreadPool& pool, std::size_t count, const std::function<void(std::size_t)>& each)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            each(i);
    };
    // Helpers start only on threads idle now, and none of them waits: the
    // ones started end once the indices run out. Each says so under the
    // lock, which this thread takes before it returns, so no helper still
    // touches what lives here.
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    const std::size_t wanted =
        count > 1 ? std::min<std::size_t>(std::size_t(std::max(0, pool.maxThreadCount() - 1)), count - 1) : 0;
    for (std::size_t h = 0; h < wanted; ++h) {
        {
            const std::lock_guard held(lock);
            ++running;
        }
        const bool started = pool.tryStart([&] {
            work();
            const std::lock_guard held(lock);
            if (--running == 0)
                ended.notify_all();
        });
        if (!started) {
            const std::lock_guard held(lock);
            --running;
            break;
        }
    }
    work();
    std::unique_lock held(lock);
    ended.wait(held, [&] { return running == 0; });
}

} // namespace quillmar
