/*
 * Picks the two points for the calibration line, computes the line and rounds its offset to the
 * stored integer.
 */
#include "core/calibrationFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

CalibPoints fitPoints(const CalibPoints &stored, bool object1Accepted, bool object2Accepted)
{
    constexpr CalibPoint origin{};
    if (object1Accepted && object2Accepted)
        return stored;
    if (object2Accepted)
        return {origin, stored[1]};
    return {origin, stored[0]};
}

std::optional<CalibLine> fitLine(const CalibPoints &points)
{
    const auto &[first, second] = points;
    // Equal pixel values would divide by zero below. This also catches a single object measured at
    // 0 pixels, as its partner is the origin.
    if (first.pixels == second.pixels)
        return std::nullopt;
    // Points (1000, 5000) and (3000, 15400) give slope 5.2 and intercept -200.
    const double slope = (second.um - first.um) / (second.pixels - first.pixels);
    return CalibLine{slope, first.um - slope * first.pixels};
}

int32_t offsetToWholeUm(double intercept)
{
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // Clamping has to precede the cast, since converting an out-of-range double to an integer is
    // undefined.
    return static_cast<int32_t>(std::clamp(std::round(intercept), kMin, kMax));
}
