#pragma once

#include <QDateTime>

#include <functional>

namespace quillmar {

// The one source of "now" for product rules, so tests can move time.
class Clock final {
public:
    static QDateTime now();

    // Tests only: replace the clock until reset with an empty function.
    static void setForTesting(std::function<QDateTime()> now);
};

// Keeps a fixed or advancing time for one test, and restores the real clock.
class FakeClock final {
public:
    explicit FakeClock(QDateTime start);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(QDateTime time) { m_now = std::move(time); }
    void advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }
    QDateTime now() const { return m_now; }

private:
    QDateTime m_now;
};

} // namespace quillmar
