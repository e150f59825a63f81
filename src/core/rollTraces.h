#pragma once
// The roll graph's numbers: the six traces of one record, the history they roll
// through and the y axis that fits them.

#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"

#include <array>

constexpr int kRollTraceCount = 6;
constexpr int kRollSampleCount = 100;
constexpr int kRollHistorySize = kRollTraceCount * kRollSampleCount;
// One point more than the samples: the chart redraws the whole history each time.
constexpr int kRollPointsPerScreen = kRollSampleCount + 1;

// Trace t (1..6) of one record: upper and lower tolerance limit, set point,
// measurement value, and the maximum and minimum traces of the analog output.
using RollSample = std::array<double, kRollTraceCount>;
// Sample k (0 the oldest) holds trace t at index 6 * k + t - 1.
using RollHistory = std::array<double, kRollHistorySize>;

// The oldest sample drops out at the start; the new one fills the last six places.
void appendRollSample(RollHistory &history, const RollSample &sample);

// Whole pixels; the ends of the zoomed y axis before any unit is applied.
struct RollZoomRange {
    int lower = 1;
    int upper = 1;
};

RollZoomRange rollZoomRange(const DataRecord &record, const ParameterFrame &frame, int pixelCount);

// The six traces of a record in pixels, or in millimetres by the model's
// nominal millimetres per pixel when mmMode is 1.
RollSample rollSample(const DataRecord &record, const ParameterFrame &frame,
                      const ModelConstants &model, int mmMode);

struct RollAxis {
    const char *title = "";
    int decimals = 0;
    double min = 0.0;
    double max = 0.0;
};

// Without zoom the axis spans the full scale from 0; with zoom, the zoom range.
RollAxis rollAxis(const DataRecord &record, const ParameterFrame &frame,
                  const ModelConstants &model, int mmMode, bool zoom);
