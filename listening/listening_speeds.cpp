#include "listening/listening_speeds.h"

#include <cmath>

namespace quillmar {

double currentSpeed(std::optional<double> stored)
{
    if (!stored || !std::isfinite(*stored) || *stored <= 0)
        return 1.0;
    return *stored;
}

QString speedLabel(double speed)
{
    return QString::number(speed, 'g', 6) + QStringLiteral("×");
}

} // namespace quillmar
