/*
 * Measures how long the main thread's event loop takes to come round, and records a stack when it
 * takes too long. A second thread posts one ping at a time to the application object and checks on
 * it about every 10 ms. Once a ping is overdue, that thread signals the main thread, whose handler
 * leaves its frames in storage shared by the whole process. Results are kept under a mutex that
 * the public readers also take. Construct it on the main thread while the application object
 * exists.
 */
#include "platform/testing/main_thread_watchdog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <csignal>
#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>

namespace quillmar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The frames the main thread notes in the signal handler: one taking at a
// time, the watchdogs of one process take turns.
constexpr int kMaxFrames = 64;
void* takenFrames[kMaxFrames];
// -1 means no stack yet. The handler stores the count after the frames, with release order, so a
// reader that sees the count also sees the frames.
std::atomic<int> takenCount{-1};
std::mutex takingLock;

// Runs in a signal handler on top of whatever the main thread was doing, possibly with a lock
// held, so it must not take locks here.
void noteFrames(int)
{
    takenCount.store(backtrace(takenFrames, kMaxFrames), std::memory_order_release);
}

int stackSignal()
{
    return SIGRTMIN + 7;
}

// "binary(mangled+0x12) [0x...]" with the name made readable.
QString readableFrame(const char* symbol)
{
    QString line = QString::fromLocal8Bit(symbol);
    const qsizetype open = line.indexOf(u'(');
    const qsizetype plus = line.indexOf(u'+', open);
    // A frame without a name, such as "binary(+0x12)", is returned as it came.
    if (open < 0 || plus <= open + 1)
        return line;
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    // A plain C name does not demangle and stays as it is.
    if (status == 0 && name) {
        line.replace(open + 1, plus - open - 1, QString::fromLocal8Bit(name));
        std::free(name);
    }
    return line;
}

} // namespace

// Held by shared_ptr so that a queued ping can tell through a weak pointer whether it still
// exists. The limit, callback and thread handle are set before the thread starts and are read
// without the mutex.
struct MainThreadWatchdog::Watch : std::enable_shared_from_this<Watch> {
    std::chrono::milliseconds limit;
    std::function<void()> onStall;
    pthread_t mainThread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool pinging = false;
    bool watching = true;
    Clock::time_point posted;
    QStringList stalls;
    std::chrono::microseconds longest{0};
    std::thread thread;

    // Called without the Watch's mutex. The handler is in place only for this one taking, and the
    // previous one is put back afterwards.
    QString takeStack(std::chrono::milliseconds waited)
    {
        const std::lock_guard taking(takingLock);
        takenCount.store(-1);
        struct sigaction action = {};
        struct sigaction before = {};
        action.sa_handler = noteFrames;
        sigemptyset(&action.sa_mask);
        sigaction(stackSignal(), &action, &before);
        pthread_kill(mainThread, stackSignal());
        const Clock::time_point asked = Clock::now();
        // Gives up after two seconds, as a main thread that blocks the signal would never answer.
        while (takenCount.load(std::memory_order_acquire) < 0 && Clock::now() - asked < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sigaction(stackSignal(), &before, nullptr);
        QString text = QStringLiteral("the main thread had not answered for %1 ms:").arg(waited.count());
        const int count = takenCount.load(std::memory_order_acquire);
        if (count < 0)
            return text + QStringLiteral(" (its stack could not be taken)");
        // All names come in one allocated block, so only the array is freed; if it is null, the
        // text keeps just its heading.
        char** symbols = backtrace_symbols(takenFrames, count);
        // The first frames are the handler's own.
        for (int i = 2; symbols && i < count; ++i)
            text += QStringLiteral("\n  ") + readableFrame(symbols[i]);
        std::free(symbols);
        return text;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        // Cleared with each new ping, so one stall gives one stack: with a limit of 200 ms, a
        // stall of 900 ms is reported once, soon after 200.
        bool reported = false;
        while (!stopping) {
            if (!pinging) {
                pinging = true;
                reported = false;
                posted = Clock::now();
                // Answered when the main thread's event loop comes round.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak = weak_from_this()] {
                        const std::shared_ptr<Watch> self = weak.lock();
                        if (!self)
                            return;
                        const std::lock_guard answered(self->mutex);
                        // An answer that arrives while watching is off still ends the ping, but
                        // its time is not counted.
                        if (self->watching)
                            self->longest = std::max(self->longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                                                    Clock::now() - self->posted));
                        self->pinging = false;
                    },
                    Qt::QueuedConnection);
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted);
            if (pinging && !reported && watching && waited >= limit) {
                reported = true;
                // Unlocked because the main thread may itself be waiting for this mutex, and
                // because the callback, which runs on this thread, may call the public methods.
                lock.unlock();
                QString stack = takeStack(waited);
                if (onStall)
                    onStall();
                lock.lock();
                stalls.append(std::move(stack));
            }
            // A ping every 10 ms or so: the main thread hardly notices them.
            wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
};

MainThreadWatchdog::MainThreadWatchdog(std::chrono::milliseconds limit, std::function<void()> onStall)
    : m_watch(std::make_shared<Watch>())
{
    m_watch->limit = limit;
    m_watch->onStall = std::move(onStall);
    m_watch->mainThread = pthread_self();
    // Started last, when the fields it reads are set. The plain pointer holds because the
    // destructor joins the thread before letting the Watch go.
    m_watch->thread = std::thread([watch = m_watch.get()] { watch->run(); });
}

MainThreadWatchdog::~MainThreadWatchdog()
{
    {
        const std::lock_guard lock(m_watch->mutex);
        m_watch->stopping = true;
        m_watch->wake.notify_all();
    }
    // Joined after the lock is released, since run() needs the mutex to leave its wait.
    m_watch->thread.join();
}

QStringList MainThreadWatchdog::stalls() const
{
    const std::lock_guard lock(m_watch->mutex);
    return m_watch->stalls;
}

} // namespace quillmar::testing

namespace quillmar::testing {

std::chrono::microseconds MainThreadWatchdog::longestWait() const
{
    const std::lock_guard lock(m_watch->mutex);
    // A ping still waiting counts for as long as it has waited.
    std::chrono::microseconds longest = m_watch->longest;
    // With a longest answer of 40 ms and a ping pending for 300 ms, the result is 300 ms.
    if (m_watch->pinging && m_watch->watching)
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_watch->posted));
    return longest;
}

void MainThreadWatchdog::resetLongestWait()
{
    const std::lock_guard lock(m_watch->mutex);
    // A ping already under way keeps its starting time, so its whole wait can still count after
    // the reset.
    m_watch->longest = std::chrono::microseconds{0};
}

} // namespace quillmar::testing

namespace quillmar::testing {

void MainThreadWatchdog::setWatching(bool watching)
{
    const std::lock_guard lock(m_watch->mutex);
    // Restarts the clock of a pending ping, so time spent with watching off is not taken for a
    // stall. When watching was already on, the clock is left alone; restarting it would hide a
    // wait in progress.
    if (watching && !m_watch->watching)
        m_watch->posted = Clock::now();
    m_watch->watching = watching;
}

} // namespace quillmar::testing
