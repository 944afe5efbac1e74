#include "platform/clock.h"

namespace quillmar {
namespace {
// Read on every call from any thread; only tests ever set it.
std::function<QDateTime()>* g_override = nullptr;
}

QDateTime Clock::now()
{
    if (g_override && *g_override)
        return (*g_override)();
    return QDateTime::currentDateTimeUtc();
}

void Clock::setForTesting(std::function<QDateTime()> now)
{
    delete g_override;
    g_override = now ? new std::function<QDateTime()>(std::move(now)) : nullptr;
}

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start))
{
    Clock::setForTesting([this] { return m_now; });
}

FakeClock::~FakeClock()
{
    Clock::setForTesting({});
}

} // namespace quillmar
