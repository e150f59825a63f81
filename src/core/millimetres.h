#pragma once
// Millimetre values for the displays. Three sources give three slightly
// different numbers on purpose: the slope last read from the calibration
// record, the sensor's own micrometre value, and the record's raw slope field
// (pixelsToMm of core/calibrationData.h, for tolerances and set point).

#include <cstdint>

// The measurement, minimum and maximum displays in millimetre mode; a slope of
// 0 (no calibration record read yet) shows 0.
double slopePixelsToMm(int pixels, double umPerPixel);

// The sensor's measurement value, computed by the sensor in micrometres.
double sensorMicrometresToMm(uint32_t micrometres);
