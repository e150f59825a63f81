/*
 * Converts the calibration record between its wire bytes and the struct, and scales pixel values
 * to millimetres with its slope.
 */
#include "core/calibrationData.h"

#include "codec/frameCodec.h"

double pixelsToMm(const CalibrationData &calib, uint16_t pixels)
{
    // The divisor is 16384 for the slope's scaling times 1000 for micrometres per millimetre:
    // slope 16384 and 2000 pixels give 2.0 mm.
    return calib.umSlopeX16384 * static_cast<double>(pixels) / 16384000.0;
}

std::array<uint8_t, kCalibrationRecordSize> packCalibrationData(const CalibrationData &d)
{
    // The fields cover all 24 bytes, so a full record survives unpacking and packing unchanged as
    // long as both functions use the same offsets.
    std::array<uint8_t, kCalibrationRecordSize> b{};
    frame::putI32(b, 0, d.hwType);
    frame::putU16(b, 4, d.serNo);
    frame::putU16(b, 6, d.xfDivisor);
    frame::putU16(b, 8, d.xfSize);
    b[10] = d.reserved[0];
    b[11] = d.reserved[1];
    frame::putI32(b, 12, d.umSlopeX16384);
    frame::putI32(b, 16, d.umOffset);
    frame::putI32(b, 20, d.umRange);
    return b;
}

CalibrationData unpackCalibrationData(std::span<const uint8_t> bytes)
{
    const auto b = frame::paddedRecord<kCalibrationRecordSize>(bytes);
    CalibrationData d;
    d.hwType = frame::getI32(b, 0);
    d.serNo = frame::getU16(b, 4);
    d.xfDivisor = frame::getU16(b, 6);
    d.xfSize = frame::getU16(b, 8);
    d.reserved = {b[10], b[11]};
    d.umSlopeX16384 = frame::getI32(b, 12);
    d.umOffset = frame::getI32(b, 16);
    d.umRange = frame::getI32(b, 20);
    return d;
}
