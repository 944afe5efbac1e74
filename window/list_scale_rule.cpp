/*
 * Turns an optional sidebar size number into the list's scale factor; an empty optional equals
 * neither size and falls through to 1.0.
 */
#include "window/list_scale_rule.h"

namespace quillmar {

double listScaleForSizeMode(std::optional<qint64> sizeMode)
{
    if (sizeMode == 1)
        return 0.88;
    if (sizeMode == 3)
        return 1.15;
    return 1.0;
}

double systemListScale()
{
    return listScaleForSizeMode(std::nullopt);
}

} // namespace quillmar
