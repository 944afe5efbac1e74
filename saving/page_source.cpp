#include "saving/page_source.h"

#include "saving/extractor.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quillmar {
namespace {

class SharedExtractorSource final : public PageSource {
public:
    bool busy() const override { return Extractor::shared().busy; }
    void setBusy(bool busy) override { Extractor::shared().busy = busy; }
    QCoro::Task<ExtractResult> extract(QUrl address) override
    {
        auto extraction = Extractor::shared().extract(address);
        ExtractResult result = co_await extraction;
        co_return result;
    }
};

} // namespace

PageSource& PageSource::shared()
{
    static SharedExtractorSource source;
    return source;
}

QCoro::Task<ExtractResult> extractInTurn(PageSource& source, QUrl address)
{
    using namespace std::chrono_literals;
    while (source.busy())
        co_await QCoro::sleepFor(150ms);
    source.setBusy(true);
    // Awaited as a named local: g++ 12 destroys non-trivial temporaries of a
    // co_await expression twice.
    auto extraction = source.extract(std::move(address));
    ExtractResult result = co_await extraction;
    source.setBusy(false);
    co_return result;
}

} // namespace quillmar
