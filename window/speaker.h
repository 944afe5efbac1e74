#pragma once

// The listening controller as the window sees it. Until listening is built
// the speaker stays idle: the window's hooks and flags are kept, and toggle,
// stop and recheckVoices do nothing. Main thread only.

#include "store/article.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar {

class Speaker final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, speaking, paused };

    using QObject::QObject;

    State state() const { return m_state; }
    bool wantsVoice() const { return m_wantsVoice; }

    // Set before the window selects the queue's next article, so that the
    // selection change does not stop the playing.
    bool advancing = false;
    std::optional<Article> article;
    std::optional<QString> libraryFolder;

    // The window's hooks.
    std::function<void(const QString& id)> keepAudio;
    std::function<std::optional<Article>(const QString& id)> nextInQueue;
    std::function<void(const QString& id)> queueFinished;
    std::function<void(const QString& id)> queueAdvanced;

    void toggle(const std::optional<QString>& language) { Q_UNUSED(language); }
    void stop() {}
    void recheckVoices() {}

signals:
    void changed();

private:
    State m_state = State::idle;
    bool m_wantsVoice = false;
};

} // namespace quillmar
