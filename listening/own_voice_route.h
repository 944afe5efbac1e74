#pragma once

// The speaker reaches the built-in neural voice through this route. The
// voice reports a reading that cannot go on by a signal; the route hands it
// to the current reading's failure callback, and to none once that reading
// has been stopped or has ended.

#include "listening/speaker_routes.h"

#include <QMetaObject>

namespace quillmar {

class QuillmarVoice;

class OwnVoiceRoute final : public BuiltInVoice {
public:
    explicit OwnVoiceRoute(QuillmarVoice& voice);
    ~OwnVoiceRoute() override;
    OwnVoiceRoute(const OwnVoiceRoute&) = delete;
    OwnVoiceRoute& operator=(const OwnVoiceRoute&) = delete;

    bool ready() const override;
    void readAloud(const QStringList& blocks, int from, int speaker, double speed,
                   std::function<void(int block)> onBlock, std::function<void()> onEnd,
                   std::function<void(const QString& reason)> onFailure) override;
    void stopReading() override;
    void pause() override;
    void resume() override;

private:
    QuillmarVoice& m_voice;
    QMetaObject::Connection m_failed;
    std::function<void(const QString&)> m_onFailure;
    // Tells the current reading's callbacks from those of a replaced one.
    quint64 m_reading = 0;
};

} // namespace quillmar
