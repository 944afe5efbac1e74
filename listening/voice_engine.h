#pragma once

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace quillmar {

// A speech engine: mono float samples at its own rate for a piece of text.
// Engines are not assumed to be safe for two calls at once; the voice's one
// worker thread (VoiceGenerator) is the only caller of generate.
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    virtual int sampleRate() const = 0;
    virtual int speakerCount() const = 0;
    // No samples when the engine makes nothing of the text.
    virtual std::vector<float> generate(const QString& text, int speaker, float speed) = 0;
};

// Stands in for the model where none can be had (tests, the probe's --fake,
// benchmarks): a quiet tone as long as its text, or nothing for chosen texts.
class FakeVoiceEngine final : public VoiceEngine {
public:
    struct Call {
        QString text;
        int speaker = 0;
        float speed = 1;
    };

    explicit FakeVoiceEngine(int sampleRate = 24000, int framesPerCharacter = 100)
        : m_rate(sampleRate), m_framesPerCharacter(framesPerCharacter)
    {
    }

    int sampleRate() const override { return m_rate; }
    int speakerCount() const override { return 10; }
    std::vector<float> generate(const QString& text, int speaker, float speed) override;

    // Texts that give no samples.
    void setSilent(QSet<QString> texts);
    // Runs inside generate before anything is made, on the caller's thread.
    void setOnEnter(std::function<void(const QString&)> enter) { m_onEnter = std::move(enter); }

    QList<Call> calls() const;
    // The most generate calls that were ever inside the engine at once.
    int mostAtOnce() const { return m_most.load(); }

    static qint64 framesFor(const QString& text, int framesPerCharacter) { return qint64(text.size()) * framesPerCharacter; }

private:
    int m_rate;
    int m_framesPerCharacter;
    mutable std::mutex m_mutex;
    QSet<QString> m_silent;
    QList<Call> m_calls;
    std::function<void(const QString&)> m_onEnter;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_most{0};
};

} // namespace quillmar
