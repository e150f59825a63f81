/*
 * Works out the set point and limits that the displays draw and compare against. The set point is
 * brought into the drawable range first, and the limits are then measured from that drawn value,
 * not from the raw one.
 */
#include "core/toleranceBand.h"

#include <algorithm>

namespace
{

bool usesHardwareTolerance(const ParameterFrame &frame)
{
    return frame.hardwareMode == 1 || frame.hardwareMode == 3;
}

} // namespace

int displaySetPoint(uint16_t setPoint, int pixelCount)
{
    if (setPoint > pixelCount - 1)
        return pixelCount;
    return std::max<int>(setPoint, 1);
}

ToleranceBand toleranceBand(const DataRecord &record, const ParameterFrame &frame, int pixelCount)
{
    ToleranceBand band;
    band.setPoint = displaySetPoint(record.setPoint, pixelCount);
    const bool hardware = usesHardwareTolerance(frame);
    band.upperTolerance = hardware ? hardwareTolerance : frame.upperTolerance;
    band.lowerTolerance = hardware ? hardwareTolerance : frame.lowerTolerance;
    // With 1000 pixels, a set point of 1200 is drawn at 1000 while the upper limit stops at 999.
    band.upperLimit = std::min(band.setPoint + band.upperTolerance, pixelCount - 1);
    band.lowerLimit = std::max(band.setPoint - band.lowerTolerance, 1);
    return band;
}

bool inTolerance(const ToleranceBand &band, int value)
{
    return value >= band.lowerLimit && value <= band.upperLimit;
}
