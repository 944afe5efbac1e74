/*
 * Serialises page extraction: callers poll one busy flag and hold it across a single extract call.
 */
#include "saving/extractor_turn.h"

#include "saving/extractor.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

namespace quillmar {

QCoro::Task<ExtractResult> extractInTurn(Extractor& extractor, QUrl address)
{
    using namespace std::chrono_literals;
    while (extractor.busy)
        co_await QCoro::sleepFor(150ms);
    extractor.busy = true;
    auto extraction = extractor.extract(address);
    ExtractResult result = co_await extraction;
    // Waiters notice at their next 150 ms poll, in no fixed order.
    extractor.busy = false;
    co_return result;
}

} // namespace quillmar
