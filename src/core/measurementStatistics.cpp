/*
 * Accumulates statistics sample by sample without keeping the samples. MeasurementStatistics::add
 * feeds a record into two RunningStatistics, one in pixels and one in millimetres, and into the
 * tolerance counters. capability then rates the pixel figures against the band of the last record.
 */
#include "core/measurementStatistics.h"

#include "core/millimetres.h"

#include <algorithm>
#include <cmath>

void RunningStatistics::add(double value)
{
    ++count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    // One factor uses the old mean, the other the new one: after 2 and 4 the mean is 3 and the sum
    // 2 * 1 = 2.
    squaredDeviations += delta * (value - mean);
    min = count == 1 ? value : std::min(min, value);
    max = count == 1 ? value : std::max(max, value);
}

double RunningStatistics::standardDeviation() const
{
    if (count < 2)
        return 0;
    return std::sqrt(squaredDeviations / static_cast<double>(count - 1));
}

ProcessCapability processCapability(const RunningStatistics &values, double lowerLimit,
                                    double upperLimit)
{
    const double sigma = values.standardDeviation();
    // Equal samples give sigma 0; returning empty values avoids the division.
    if (sigma <= 0)
        return {};
    return {(upperLimit - lowerLimit) / (6 * sigma),
            std::min(upperLimit - values.mean, values.mean - lowerLimit) / (3 * sigma)};
}

void MeasurementStatistics::add(const DataRecord &record, const ToleranceBand &recordBand)
{
    pixels.add(record.mValue);
    millimetres.add(sensorMicrometresToMm(record.mValUm));
    ++(inTolerance(recordBand, record.mValue) ? inside : outside);
    band = recordBand;
}

ProcessCapability MeasurementStatistics::capability() const
{
    return processCapability(pixels, band.lowerLimit, band.upperLimit);
}
