/*
 * Computes what the roll graph plots from one record and the current parameters. The tolerance
 * band supplies set point and limits for both the traces and the zoomed axis, so the two agree.
 * Everything is worked out in pixels first and turned into millimetres only at the end, when
 * mmMode is 1. The caller owns the history, and each new sample shifts it by one place.
 */
#include "core/rollTraces.h"

#include "core/toleranceBand.h"

#include <algorithm>
#include <cmath>

namespace
{

// How far the zoomed axis reaches beyond the set point, and beyond a
// measurement value that lies outside that reach.
struct ZoomMargins {
    int setPoint;
    int value;
};

// The reach doubles the tolerance from 40 pixels on: 39 gives 40, 40 gives 80.
ZoomMargins zoomMargins(int tolerance)
{
    // Narrow tolerances get a fixed reach so the limits stay apart on screen.
    if (tolerance < 40)
        return {40, 60};
    return {2 * tolerance, 100};
}

struct AnalogTraces {
    int maximum;
    int minimum;
};

// Chooses the last two traces by the analog output mode. A side the mode does not use follows the
// measurement value, and an unknown mode draws flat lines at the ends of the scale.
AnalogTraces analogTraces(const DataRecord &record, uint16_t analogOutMode, int pixelCount)
{
    const int m = record.mValue;
    switch (analogOutMode) {
    case 0:
        return {m, m};
    case 1:
        return {m, record.minValue};
    case 2:
        // A maximum on the last pixel is drawn at 1: with 1000 pixels, 999 becomes 1 while 998
        // stays.
        return {record.maxValue == pixelCount - 1 ? 1 : record.maxValue, m};
    case 3:
        return {record.maxValue, record.minValue};
    default:
        return {pixelCount - 1, 1};
    }
}

// With set point 500 and tolerance 20 the axis starts at 460. A value of 470 leaves it there; a
// value of 450 moves it to 390, which keeps the trace off the edge.
int zoomLower(int setPoint, int tolerance, int m)
{
    const ZoomMargins margins = zoomMargins(tolerance);
    const int end = setPoint - margins.setPoint;
    return m < end ? m - margins.value : end;
}

int zoomUpper(int setPoint, int tolerance, int m)
{
    const ZoomMargins margins = zoomMargins(tolerance);
    const int end = setPoint + margins.setPoint;
    return m > end ? m + margins.value : end;
}

} // namespace

void appendRollSample(RollHistory &history, const RollSample &sample)
{
    // Source and target overlap; copying forward is well defined because the target begins before
    // the source.
    std::copy(history.begin() + kRollTraceCount, history.end(), history.begin());
    std::copy(sample.begin(), sample.end(), history.end() - kRollTraceCount);
}

RollZoomRange rollZoomRange(const DataRecord &record, const ParameterFrame &frame, int pixelCount)
{
    const ToleranceBand band = toleranceBand(record, frame, pixelCount);
    // Each side uses its own tolerance, so the range need not be symmetric about the set point.
    const int lower = zoomLower(band.setPoint, band.lowerTolerance, record.mValue);
    const int upper = zoomUpper(band.setPoint, band.upperTolerance, record.mValue);
    return {std::max(lower, 1), std::min(upper, pixelCount - 1)};
}

RollSample rollSample(const DataRecord &record, const ParameterFrame &frame,
                      const ModelConstants &model, int mmMode)
{
    const int n = model.pixelCount;
    const ToleranceBand band = toleranceBand(record, frame, n);
    const AnalogTraces analog = analogTraces(record, frame.analogOutMode, n);
    RollSample sample = {double(band.upperLimit), double(band.lowerLimit), double(band.setPoint),
                         double(record.mValue),   double(analog.maximum),  double(analog.minimum)};
    if (mmMode == 1)
        for (double &value : sample)
            value *= model.mmPerPixel;
    return sample;
}

RollAxis rollAxis(const DataRecord &record, const ParameterFrame &frame,
                  const ModelConstants &model, int mmMode, bool zoom)
{
    const RollZoomRange range = rollZoomRange(record, frame, model.pixelCount);
    if (mmMode == 1) {
        if (!zoom)
            return {"Measurement-Value [mm]", 2, 0.0, std::ceil(model.rangeMm)};
        // Rounded outwards to whole millimetres so nothing in the range is cut off: at 0.5 mm per
        // pixel, 401 to 501 becomes 200 to 251.
        return {"Measurement-Value [mm]", 2, std::trunc(range.lower * model.mmPerPixel),
                std::ceil(range.upper * model.mmPerPixel)};
    }
    if (!zoom)
        return {"Measurement-Value [pixel]", 0, 0.0, double(model.pixelCount)};
    return {"Measurement-Value [pixel]", 0, double(range.lower), double(range.upper)};
}
