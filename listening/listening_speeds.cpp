/*
 * Cleans up a stored speed, snaps a requested one to the offered list and formats a speed for
 * display.
 */
#include "listening/listening_speeds.h"

#include <cmath>

namespace quillmar {

double currentSpeed(std::optional<double> stored)
{
    if (!stored || !std::isfinite(*stored) || *stored <= 0)
        return 1.0;
    return *stored;
}

double nearestListeningSpeed(double speed)
{
    double nearest = listeningSpeeds.front();
    if (!std::isfinite(speed))
        return 1.0;
    for (const double offered : listeningSpeeds) {
        // The margin keeps rounding from deciding a tie: 1.35 lies midway between 1.2 and 1.5 and
        // stays at 1.2, which comes first.
        if (std::abs(offered - speed) < std::abs(nearest - speed) - 1e-9)
            nearest = offered;
    }
    return nearest;
}

QString speedLabel(double speed)
{
    return QString::number(speed, 'g', 6) + QStringLiteral("×");
}

} // namespace quillmar
