#include "app/quit_signals.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QList>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal the event loop has not read this long after it came means the
// loop is stuck: the next one ends the process.
constexpr long kUnreadSignalStuckSeconds = 3;

// Once the event loop has ended, the shutdown writes what waited for the
// quit; a signal in its first seconds ends the process only once they are
// over, so that a shutdown still writing is not cut, and one that hangs ends.
constexpr long kShutdownWritingSeconds = 10;

// The handler only writes the signal's number into this pipe (all a signal
// handler may safely do); the event loop reads it and quits.
int signalPipe[2] = {-1, -1};

// When (monotonic seconds, plus one so that 0 means none) the oldest signal
// the event loop has not read yet came.
volatile sig_atomic_t unreadSince = 0;

// When (as above) the event loop ended, and the signal that came during the
// shutdown's first seconds, which ends the process once they are over.
volatile sig_atomic_t shutdownSince = 0;
volatile sig_atomic_t endingSignal = 0;

void endWithDefaultAction(int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

long monotonicStamp()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) + 1;
}

void onAlarm(int)
{
    endWithDefaultAction(int(endingSignal));
}

void onSignal(int number)
{
    const int saved = errno;
    const long stamp = monotonicStamp();
    if (shutdownSince != 0) {
        const long left = kShutdownWritingSeconds - (stamp - long(shutdownSince));
        if (left <= 0) {
            endWithDefaultAction(number);
        } else if (endingSignal == 0) {
            endingSignal = sig_atomic_t(number);
            ::alarm(unsigned(left));
        }
        errno = saved;
        return;
    }
    if (unreadSince != 0 && stamp - long(unreadSince) >= kUnreadSignalStuckSeconds) {
        // Unblocked once this handler returns.
        endWithDefaultAction(number);
    }
    if (unreadSince == 0)
        unreadSince = sig_atomic_t(stamp);
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The signal mask before the hold, and whether the hold is on.
sigset_t maskBeforeHold;
bool held = false;

void shutdownBegins()
{
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    shutdownSince = sig_atomic_t(monotonicStamp());
}

} // namespace

void actOnUnreadQuitSignals()
{
    if (signalPipe[0] < 0)
        return;
    unreadSince = 0;
    unsigned char byte = 0;
    QList<int> numbers;
    while (::read(signalPipe[0], &byte, 1) == 1)
        numbers.append(byte);
    // Each signal is one quit, also when several came before the loop read
    // them: a second one while the quit waits for the pages being saved
    // quits at once and keeps their links, as a second Ctrl+Q does. Past the
    // second there is nothing more to ask.
    for (const int number : numbers.first(std::min<qsizetype>(numbers.size(), 2))) {
        logLine(QStringLiteral("app"), QStringLiteral("Quitting on signal %1").arg(number));
        QCoreApplication::quit();
    }
}

void holdQuitSignals()
{
    if (held)
        return;
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (const int number : kQuitSignals)
        sigaddset(&quitSignals, number);
    held = ::pthread_sigmask(SIG_BLOCK, &quitSignals, &maskBeforeHold) == 0;
}

void releaseQuitSignals()
{
    if (!std::exchange(held, false))
        return;
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void quitOnTerminationSignals(QCoreApplication& application)
{
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            logLine(QStringLiteral("app"),
                    QStringLiteral("Signals will end Quillmar without saving: no pipe for them"));
            return;
        }
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [] { actOnUnreadQuitSignals(); });
        // Once the event loop has ended nothing reads the pipe: a signal then
        // ends a quit that hangs, as it would have without this, once the
        // shutdown has had its time to write.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, shutdownBegins);
    }

    shutdownSince = 0;
    endingSignal = 0;
    ::alarm(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kQuitSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace quillmar
