/*
 * Builds and picks threshold curves by integer arithmetic and keeps no state between calls;
 * flatThreshold feeds both flatCurve and thresholdReadout, so for the same inputs the count shown
 * agrees with the curve.
 */
#include "core/videoCurves.h"

uint16_t flatThreshold(uint16_t videoMax, uint16_t percent)
{
    // The product is formed in 32 bits before the division: 1000 x 70 = 70000 no longer fits 16
    // bits, but the quotient 700 does.
    return static_cast<uint16_t>(static_cast<uint32_t>(videoMax) * percent / 100);
}

Curve flatCurve(uint16_t videoMax, uint16_t percent)
{
    Curve curve;
    curve.fill(flatThreshold(videoMax, percent));
    return curve;
}

Curve scaledCurve(const Curve &profile, uint16_t percent)
{
    Curve curve;
    for (std::size_t i = 0; i < profile.size(); ++i)
        curve[i] = static_cast<uint16_t>(static_cast<int32_t>(profile[i]) * percent / 100);
    return curve;
}

void makeTwoLevel(Curve &profile, const Curve &reference, uint16_t videoMax)
{
    const auto bright = static_cast<uint16_t>(videoMax - 1);
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = profile[i] > reference[i] ? bright : 0;
}

const Curve &twoLevelReference(const ThresholdCurves &curves, bool fixedMode)
{
    return fixedMode ? curves.fixed : curves.stored;
}

const Curve &drawnThreshold(const ThresholdCurves &curves, bool fixedMode, bool twoLevel)
{
    // Fixed mode is tested first, so `twoLevel` matters in automatic mode alone.
    if (fixedMode)
        return curves.fixed;
    return twoLevel ? curves.preview : curves.sensor;
}

QString thresholdReadout(uint16_t percent, bool fixedMode, uint16_t videoMax)
{
    if (!fixedMode)
        return QStringLiteral("%1 % of the profile").arg(percent);
    return QStringLiteral("%1 % = %2 of %3 counts")
        .arg(percent)
        .arg(flatThreshold(videoMax, percent))
        .arg(videoMax);
}
