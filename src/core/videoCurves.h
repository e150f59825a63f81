#pragma once
// The video profile and threshold curves: 256 unsigned 16-bit values each,
// one per position of the video x-scale, and what the video graph makes of them.

#include <QString>

#include <array>
#include <cstdint>

using Curve = std::array<uint16_t, 256>;

// videoMax x percent / 100, integer arithmetic, quotient truncated.
uint16_t flatThreshold(uint16_t videoMax, uint16_t percent);
// Every value the flat threshold.
Curve flatCurve(uint16_t videoMax, uint16_t percent);

// Every value of the profile x percent / 100, integer arithmetic, quotient
// truncated: the automatic threshold a percentage would give for this profile.
Curve scaledCurve(const Curve &profile, uint16_t percent);

// The black-and-white view, in place: videoMax - 1 where the profile lies above
// the reference curve, 0 elsewhere (a value on the curve counts as not above).
void makeTwoLevel(Curve &profile, const Curve &reference, uint16_t videoMax);

struct ThresholdCurves {
    const Curve &fixed;   // the flat curve of the fixed threshold
    const Curve &stored;  // the automatic curve as last taken from the sensor
    const Curve &preview; // the automatic curve shown with the two-level view
    const Curve &sensor;  // the automatic curve of the latest fetch
};

// What the two-level view compares with: the flat curve in fixed mode, the
// stored automatic curve otherwise.
const Curve &twoLevelReference(const ThresholdCurves &curves, bool fixedMode);
// The curve drawn beside the profile.
const Curve &drawnThreshold(const ThresholdCurves &curves, bool fixedMode, bool twoLevel);

// What the threshold slider's readout says: the percentage and, in fixed mode,
// the flat threshold it gives in counts (flatThreshold) beside the full
// scale, which a percentage above 100 passes; in automatic mode the threshold
// is that share of the intensity profile.
QString thresholdReadout(uint16_t percent, bool fixedMode, uint16_t videoMax);
