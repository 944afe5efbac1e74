#pragma once

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmar::testing {

// Watches the main thread from a thread of its own, for tests and
// benchmarks (never the program): a ping is posted to the main thread's
// event loop again and again, and when one waits longer than `limit` the
// main thread's stack is taken where it stands (a signal has the main
// thread note its own frames) and kept, and `onStall` runs on the
// watchdog's thread (to let go of whatever the main thread may be waiting
// for, so the test can end and say so). Made and ended on the main thread.
class MainThreadWatchdog final {
public:
    explicit MainThreadWatchdog(std::chrono::milliseconds limit, std::function<void()> onStall = {});
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // One text per stall: how long the main thread had not answered when
    // its stack was taken, then its frames, innermost first.
    QStringList stalls() const;
    // The longest a ping waited for the main thread so far, and forgetting
    // it (a benchmark measures each stretch of its run apart).
    std::chrono::microseconds longestWait() const;
    void resetLongestWait();
    // Off, the main thread's waits are neither kept as stalls nor counted
    // (a benchmark's own setting up and tearing down); on again, a ping
    // still waiting is timed from then. On from the start.
    void setWatching(bool watching);

private:
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};

} // namespace quillmar::testing
