#include "platform/background_work.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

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
    // ones started end once the indices run out.
    QSemaphore finished;
    int helpers = 0;
    const std::size_t wanted = count > 1 ? std::min<std::size_t>(std::size_t(std::max(0, pool.maxThreadCount() - 1)), count - 1) : 0;
    for (std::size_t h = 0; h < wanted; ++h) {
        if (!pool.tryStart([&] {
                work();
                finished.release();
            }))
            break;
        ++helpers;
    }
    work();
    finished.acquire(helpers);
}

} // namespace quillmar
