#pragma once
// A calibration record whose every field differs from the start values, shared
// by the file tests (the golden files carry these values).

#include "core/calibrationData.h"

namespace samples
{

inline CalibrationData calibration()
{
    CalibrationData calib;
    calib.hwType = 501234;
    calib.serNo = 4711;
    calib.xfDivisor = 1;
    calib.xfSize = 2048;
    calib.umOffset = -250;
    calib.umSlopeX16384 = 130056;
    calib.umRange = 48768;
    return calib;
}

} // namespace samples
