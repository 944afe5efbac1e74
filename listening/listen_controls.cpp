/*
 * Maps the speaker's state to the main button's title, symbol and help text.
 */
#include "listening/listen_controls.h"

namespace quillmar {

ListenButtonFace listenButtonFace(Speaker::State state)
{
    switch (state) {
    case Speaker::State::speaking:
        return {QStringLiteral("Pause"), QStringLiteral("pause.fill"), QStringLiteral("Pause (Ctrl+L)")};
    case Speaker::State::paused:
        return {QStringLiteral("Carry on"), QStringLiteral("play.fill"),
                QStringLiteral("Read aloud from where you are (Ctrl+L)")};
    // Idle shares the return after the switch, which also gives a value outside the enum a usable
    // face.
    case Speaker::State::idle:
        break;
    }
    return {QStringLiteral("Listen to this article"), QStringLiteral("headphones"),
            QStringLiteral("Read aloud from where you are (Ctrl+L)")};
}

} // namespace quillmar
