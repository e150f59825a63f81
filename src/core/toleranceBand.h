#pragma once
// The set point and tolerance limits as the live displays draw them.

#include "core/dataRecord.h"
#include "core/parameterFrame.h"

// The tolerance used for both sides in the hardware tolerance modes. The sensor
// never reports it and no control sets it, so both limits lie on the set point.
constexpr int hardwareTolerance = 0;

struct ToleranceBand {
    int setPoint = 1;       // the record's set point, drawn within 1..N
    int upperTolerance = 0; // pixels
    int lowerTolerance = 0; // pixels
    int upperLimit = 1;     // set point + upper tolerance, at most N - 1
    int lowerLimit = 1;     // set point - lower tolerance, at least 1
};

// A set point of 0 is drawn at 1; one above N - 1 is drawn at N itself.
int displaySetPoint(uint16_t setPoint, int pixelCount);

ToleranceBand toleranceBand(const DataRecord &record, const ParameterFrame &frame, int pixelCount);

// A value on either limit is still in tolerance.
bool inTolerance(const ToleranceBand &band, int value);
