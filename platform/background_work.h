#pragma once

#include <cstddef>
#include <functional>

class QThreadPool;

namespace quillmar {

// The threads the program's own work off the main thread runs on (a search
// fold, a folder scan, an import), as many as the machine has cores. Never
// QThreadPool::globalInstance(): the toolkit hands parts of a large fill or
// image scaling to that pool while the main thread paints, and waits for
// them, so a long task of ours there would stop the window until it ended.
QThreadPool& backgroundPool();

// Calls `each` for every index below `count`, on this thread and on the
// pool's threads that are idle now, and returns once every call has
// returned. It never waits for a thread the pool has yet to give: a task
// already on the pool may call it however busy the pool is, where waiting
// on the pool would wait for itself once every thread did the same.
void shareWork(QThreadPool& pool, std::size_t count, const std::function<void(std::size_t)>& each);

} // namespace quillmar
