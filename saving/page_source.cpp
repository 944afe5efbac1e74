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
        co_return co_await Extractor::shared().extract(address);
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
    ExtractResult result = co_await source.extract(std::move(address));
    source.setBusy(false);
    co_return result;
}

} // namespace quillmar
