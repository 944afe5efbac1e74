#pragma once

#include <QEasingCurve>

namespace quillmar {

// One direction of the tool bars' fade over the reader.
struct FadeStep {
    double target = 0;       // opacity
    double baseSeconds = 0;  // a full fade
    QEasingCurve::Type curve = QEasingCurve::InOutQuad;
};

// Away: to 0 over 0.45 s, easing in and out. Back: to 1 over 0.25 s, easing out.
FadeStep fadeStep(bool away);

// The fade from what is on screen: the base time scaled by the distance left,
// so a change of mind halfway reverses in proportion. 0 when already there.
int fadeMilliseconds(double current, const FadeStep& step);

} // namespace quillmar
