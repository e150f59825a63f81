#pragma once
// Count, mean, spread and extremes of the measurement value over a run or a
// recording, with the share inside the tolerance band and the process
// capability against its limits. Fixed size: a sample is added without
// allocating, hundreds of times a second.

#include "core/dataRecord.h"
#include "core/toleranceBand.h"

#include <cstdint>
#include <optional>

// Welford's running mean and sum of squared deviations: the naive sum of
// squares loses every digit of the spread once the values lie far from zero
// (micrometre values near 4e9 with a spread of one).
struct RunningStatistics {
    int64_t count = 0;
    double mean = 0;
    double squaredDeviations = 0;
    double min = 0;
    double max = 0;

    void add(double value);
    // The sample standard deviation (n - 1); 0 below two samples.
    double standardDeviation() const;
};

struct ProcessCapability {
    std::optional<double> cp;  // (USL - LSL) / 6 sigma
    std::optional<double> cpk; // min(USL - mean, mean - LSL) / 3 sigma
};

// None while the spread is unknown (fewer than two samples) or zero.
ProcessCapability processCapability(const RunningStatistics &values, double lowerLimit,
                                    double upperLimit);

struct MeasurementStatistics {
    RunningStatistics pixels;      // the record's measurement value
    RunningStatistics millimetres; // the sensor's own micrometre value, in mm
    int64_t inside = 0;            // in tolerance by the band the displays colour by
    int64_t outside = 0;
    ToleranceBand band; // of the newest sample: the limits Cp and Cpk refer to

    void add(const DataRecord &record, const ToleranceBand &recordBand);
    // Against the newest band, in pixels as the band is.
    ProcessCapability capability() const;
};
