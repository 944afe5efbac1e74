/*
 * Passes reading, pausing and stopping on to the voice, wrapping the caller's block and end
 * callbacks in a check of the reading number. Each start or stop moves that number on, so a late
 * callback finds its own out of date and does nothing.
 */
#include "listening/own_voice_route.h"

#include "listening/quillmar_voice.h"

namespace quillmar {

OwnVoiceRoute::OwnVoiceRoute(QuillmarVoice& voice)
    : m_voice(voice)
{
    m_failed = QObject::connect(&voice, &QuillmarVoice::readingFailed, [this](const QString& message) {
        // Taken first: the callback may start the next reading.
        auto onFailure = std::exchange(m_onFailure, {});
        if (onFailure)
            onFailure(message);
    });
}

OwnVoiceRoute::~OwnVoiceRoute()
{
    // The connection names no context object, so Qt would not drop it with the route and a later
    // failure would call into a destroyed object.
    QObject::disconnect(m_failed);
}

bool OwnVoiceRoute::ready() const
{
    return m_voice.ready();
}

void OwnVoiceRoute::readAloud(const QStringList& blocks, int from, int speaker, double speed,
                              std::function<void(int block)> onBlock, std::function<void()> onEnd,
                              std::function<void(const QString& reason)> onFailure)
{
    const quint64 reading = ++m_reading;
    // Stored before the voice is called, since the voice can report a failure from inside
    // readAloud, for example when the sound output does not open.
    m_onFailure = std::move(onFailure);
    m_voice.readAloud(
        blocks, from, speaker,
        [this, reading, onBlock = std::move(onBlock)](int block) {
            if (reading == m_reading && onBlock)
                onBlock(block);
        },
        [this, reading, onEnd = std::move(onEnd)] {
            if (reading != m_reading)
                return;
            // Cleared before onEnd runs: onEnd may start another reading, whose new failure
            // callback a later clearing would wipe out.
            m_onFailure = {};
            if (onEnd)
                onEnd();
        },
        float(speed));
}

void OwnVoiceRoute::stopReading()
{
    ++m_reading;
    m_onFailure = {};
    m_voice.stopReading();
}

void OwnVoiceRoute::pause()
{
    m_voice.pauseReading();
}

void OwnVoiceRoute::resume()
{
    m_voice.resumeReading();
}

} // namespace quillmar
