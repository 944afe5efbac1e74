#include "listening/voice_engine.h"

#include <cmath>
#include <numbers>

namespace quillmar {

std::vector<float> FakeVoiceEngine::generate(const QString& text, int speaker, float speed)
{
    const int inside = ++m_inside;
    int most = m_most.load();
    while (inside > most && !m_most.compare_exchange_weak(most, inside)) {
    }
    if (m_onEnter)
        m_onEnter(text);
    bool silent = false;
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({text, speaker, speed});
        silent = m_silent.contains(text);
    }
    std::vector<float> samples;
    if (!silent) {
        samples.resize(size_t(framesFor(text, m_framesPerCharacter)));
        // A 220 Hz tone by the two-term recurrence of the sine, not a call of
        // sin() a sample: benchmarks feed minutes of it to the encoder and
        // should measure the encoder.
        const double step = 2 * std::numbers::pi * 220.0 / m_rate;
        const double twiceCos = 2 * std::cos(step);
        double before = -std::sin(step), now = 0;
        for (float& sample : samples) {
            sample = float(0.2 * now);
            const double next = twiceCos * now - before;
            before = now;
            now = next;
        }
    }
    --m_inside;
    return samples;
}

void FakeVoiceEngine::setSilent(QSet<QString> texts)
{
    std::lock_guard lock(m_mutex);
    m_silent = std::move(texts);
}

QList<FakeVoiceEngine::Call> FakeVoiceEngine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace quillmar
