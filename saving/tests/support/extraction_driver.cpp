/*
 * Lets ordinary blocking test code wait for asynchronous work by running the Qt event loop, either
 * until a coroutine returns or until a polled condition holds.
 */
#include "saving/tests/support/extraction_driver.h"

#include "saving/page_source.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace quillmar::testing {
namespace {

QCoro::Task<std::optional<ExtractResult>> extractOptional(QUrl address)
{
    auto turn = extractInTurn(PageSource::shared(), address);
    std::optional<ExtractResult> result = co_await turn;
    co_return result;
}

} // namespace

ExtractResult extractNow(const QUrl& address)
{
    return *QCoro::waitFor(extractOptional(address));
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    // Asked once more, so a condition that came true after the last 5 ms poll still counts when
    // the time limit ended the loop.
    return done();
}

} // namespace quillmar::testing
