#pragma once

// What the listen panel's control row shows for the speaker's state.

#include "listening/speaker.h"

#include <QString>

namespace quillmar {

struct ListenButtonFace {
    QString title;
    QString symbol;
    QString help;
    bool operator==(const ListenButtonFace&) const = default;
};

// The main button: pause while speaking, carry on while paused, else listen.
ListenButtonFace listenButtonFace(Speaker::State state);
// The stop button stands only while something is being read or is paused.
inline bool showsStopButton(Speaker::State state) { return state != Speaker::State::idle; }
inline const QString stopHelp = QStringLiteral("Stop reading aloud (Ctrl+Shift+L)");

} // namespace quillmar
