#include "saving/tests/support/extraction_driver.h"

#include "saving/extractor.h"
#include "saving/extractor_turn.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar::testing {
namespace {

QCoro::Task<std::optional<ExtractResult>> extractOptional(QUrl address)
{
    auto turn = extractInTurn(Extractor::shared(), address);
    std::optional<ExtractResult> result = co_await turn;
    co_return result;
}

} // namespace

ExtractResult extractNow(const QUrl& address)
{
    return *QCoro::waitFor(extractOptional(address));
}

} // namespace quillmar::testing
