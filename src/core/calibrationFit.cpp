/*
 * Turns the stored calibration points into a line the sensor's record can hold: fitPoints picks
 * the pair, fitLine draws the line through it, and recordLine scales, rounds and range-checks the
 * result.
 */
#include "core/calibrationFit.h"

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
    if (first.pixels == second.pixels)
        return std::nullopt;
    const double slope = (second.um - first.um) / (second.pixels - first.pixels);
    return CalibLine{slope, first.um - slope * first.pixels};
}

std::optional<RecordLine> recordLine(const CalibLine &line)
{
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // A slope of 7.938 gives 130056.192 and is kept as 130056.
    const double slopeX16384 = std::trunc(16384.0 * line.slope);
    const double offset = std::round(line.intercept);
    const auto fits = [&](double v) { return v >= kMin && v <= kMax; };
    // Checked before the casts, because converting a double beyond int32_t is undefined; a NaN
    // fails the comparisons and is refused too.
    if (!fits(slopeX16384) || !fits(offset) || (slopeX16384 == 0 && line.slope != 0))
        return std::nullopt;
    return RecordLine{static_cast<int32_t>(slopeX16384), static_cast<int32_t>(offset)};
}
