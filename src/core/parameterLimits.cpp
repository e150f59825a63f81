#include "core/parameterLimits.h"

#include <algorithm>

namespace
{

// A set point of 0 or beyond the line (possible after a GET) leaves no valid
// tolerance by the formulas; the result is kept at 0 instead of wrapping.
uint16_t notBelowZero(int value)
{
    return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}

} // namespace

uint16_t limitTeachValue(int value, int pixelCount)
{
    if (value > pixelCount)
        value = pixelCount - 1;
    return notBelowZero(std::max(value, 1));
}

uint16_t limitUpperTolerance(int value, int teachValue, int pixelCount)
{
    if (teachValue + value > pixelCount)
        value = pixelCount - teachValue - 1;
    return notBelowZero(value);
}

uint16_t limitLowerTolerance(int value, int teachValue)
{
    if (value > teachValue)
        value = teachValue - 1;
    return notBelowZero(value);
}
