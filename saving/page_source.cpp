/*
 * Puts page extraction behind a turn-taking interface, so that callers can go through the shared
 * extractor or a guarded wrapper around another source. extractInTurn waits for the source's busy
 * flag, holds it across one extract call and then clears it. AutomaticPageSource forwards the flag
 * to its inner source, so wrapped and direct callers compete for the same turn.
 */
#include "saving/page_source.h"

#include "platform/address.h"
#include "platform/web_profile.h"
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

// Only a reference to the inner source is kept, so it must outlive this object.
AutomaticPageSource::AutomaticPageSource(PageSource& inner, QSet<QString> admitted)
    : m_inner(inner), m_admitted(std::move(admitted))
{
}

QCoro::Task<ExtractResult> AutomaticPageSource::extract(QUrl address)
{
    // A refusal comes back as an ordinary error result, so extractInTurn still goes on to release
    // the turn.
    if (!automaticLoadAllowed(address, m_admitted))
        co_return ExtractError{QStringLiteral("Quillmar does not load pages of this computer or its network by itself.")};
    // Called with the turn held, so the guard covers exactly this page.
    const AutomaticLoad load(m_admitted);
    auto extraction = m_inner.extract(std::move(address));
    ExtractResult result = co_await extraction;
    co_return result;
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
