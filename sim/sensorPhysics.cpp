/*
 * Computes a scan from beam, shadow and noise, and finds where it crosses a threshold.
 * videoProfile() starts from the bright curve of beamLevel(), darkens each sample by the share of
 * it the shadow covers and adds noise hashed from seed, scan and sample. fixedThreshold() or
 * scaledCurve() supplies the curve to compare with, and findEdges() turns samples into pixel
 * positions. No state is kept between calls, so equal inputs give equal results.
 */
#include "sensorPhysics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim
{

namespace
{

// At this power the scale is 1: with a resolution of 1024 the middle of the line reaches 819 and
// its ends 614. At 1000 even the ends compute to about 1229, so the whole line saturates at 1023.
constexpr double kNominalPower = 500.0;
constexpr double kMaxPower = 1000.0;
constexpr double kBrightFraction = 0.8; // bright level in the middle, of full scale
constexpr double kEdgeFalloff = 0.25;   // the line's ends get this much less light
constexpr double kDarkFraction = 0.03;  // what remains inside the shadow
constexpr double kNoiseFraction = 0.01; // peak noise, of full scale
constexpr double kScansPerSecond = 1000.0;

uint64_t splitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1], fixed by seed, scan and sample.
double noiseAt(uint64_t seed, uint64_t scan, int sample)
{
    // A sample index is below 257, so each pair of scan and sample gets its own number before
    // hashing.
    const uint64_t h = splitMix64(seed ^ splitMix64(scan * 257u + static_cast<uint64_t>(sample)));
    // The top 53 bits fit a double exactly; dividing by 2^52 gives 0 up to just below 2, and
    // subtracting 1 centres that on zero.
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// Limits before the cast, so that noise below zero becomes 0 and does not wrap to a large value.
uint16_t clampToScale(double value, const LineGeometry &line)
{
    return static_cast<uint16_t>(
        std::clamp(std::lround(value), 0L, static_cast<long>(line.brightestValue())));
}

// The share of [from, to] under the shadow, from 0 to 1. A shadow starting at pixel 2560 covers 8
// of the 24 pixels from 2544 to 2568, so that sample is one third dark. Partial cover lets an edge
// move by less than a sample.
double shadowCoverage(const ObjectConfig &object, double centre, double from, double to)
{
    if (!object.present)
        return 0.0;
    const double lo = std::max(from, centre - object.widthPx / 2);
    const double hi = std::min(to, centre + object.widthPx / 2);
    return std::max(0.0, hi - lo) / (to - from);
}

// The lower limit is 1 because an edge position of 0 means that none was found.
uint16_t pixelPosition(double position, const LineGeometry &line)
{
    return static_cast<uint16_t>(
        std::clamp(std::lround(position), 1L, static_cast<long>(line.pixelCount)));
}

uint16_t pixelsOfSamples(int samples, const LineGeometry &line)
{
    return static_cast<uint16_t>(std::lround(samples * line.pixelsPerSample()));
}

} // namespace

ObjectConfig ObjectConfig::forLine(int pixelCount)
{
    ObjectConfig o;
    o.widthPx = pixelCount / 6.0;
    o.centrePx = pixelCount / 2.0;
    o.amplitudePx = pixelCount / 5.0;
    return o;
}

double ObjectConfig::centreAt(double timeS) const
{
    // Also keeps a period of zero out of the division below. A moving object starts at its centre
    // and is furthest out after a quarter period: 3072 + 1228 = 4300 at 2 s of 8.
    if (!moving || periodS <= 0)
        return centrePx;
    return centrePx + amplitudePx * std::sin(2 * std::numbers::pi * timeS / periodS);
}

VideoCurve beamLevel(const LineGeometry &line, uint16_t power)
{
    const double scale = std::min<double>(power, kMaxPower) / kNominalPower;
    VideoCurve curve{};
    for (int i = 0; i < kVideoSamples; ++i) {
        // Runs from -1 at the first sample to 1 at the last, so the falloff is symmetric and full
        // at both ends.
        const double u = (i - (kVideoSamples - 1) / 2.0) / ((kVideoSamples - 1) / 2.0);
        const double level = line.videoResolution * kBrightFraction * (1 - kEdgeFalloff * u * u);
        curve[static_cast<std::size_t>(i)] = clampToScale(level * scale, line);
    }
    return curve;
}

VideoCurve videoProfile(const LineGeometry &line, const ObjectConfig &object, uint16_t power,
                        uint64_t seed, double timeS)
{
    const VideoCurve bright = beamLevel(line, power);
    const double dark = line.videoResolution * kDarkFraction;
    const double centre = object.centreAt(timeS);
    const double step = line.pixelsPerSample();
    // Noise changes once per millisecond, while the shadow moves with the exact time. A negative
    // time counts as scan 0, since a negative double must not be converted to an unsigned type.
    const auto scan = static_cast<uint64_t>(std::max(0.0, std::floor(timeS * kScansPerSecond)));
    VideoCurve profile{};
    for (int i = 0; i < kVideoSamples; ++i) {
        const double cover = shadowCoverage(object, centre, i * step, (i + 1) * step);
        const double level = dark + (bright[static_cast<std::size_t>(i)] - dark) * (1 - cover);
        const double noise = kNoiseFraction * line.videoResolution * noiseAt(seed, scan, i);
        profile[static_cast<std::size_t>(i)] = clampToScale(level + noise, line);
    }
    return profile;
}

VideoCurve fixedThreshold(const LineGeometry &line, uint16_t percent)
{
    VideoCurve curve{};
    curve.fill(static_cast<uint16_t>(line.videoResolution * percent / 100));
    return curve;
}

VideoCurve scaledCurve(const VideoCurve &reference, uint16_t percent, const LineGeometry &line)
{
    VideoCurve curve{};
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] = clampToScale(reference[i] * static_cast<double>(percent) / 100.0, line);
    return curve;
}

VideoCurve smoothedCurve(const VideoCurve &curve)
{
    constexpr int kHalfWindow = 2;
    // Averages go to a separate curve, so already smoothed values do not feed into their
    // neighbours. The first sample averages samples 0 to 2 and divides by 3.
    VideoCurve out{};
    for (int i = 0; i < kVideoSamples; ++i) {
        const int from = std::max(0, i - kHalfWindow);
        const int to = std::min(kVideoSamples - 1, i + kHalfWindow);
        long sum = 0;
        for (int j = from; j <= to; ++j)
            sum += curve[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = static_cast<uint16_t>(sum / (to - from + 1));
    }
    return out;
}

EdgeResult findEdges(const VideoCurve &profile, const VideoCurve &threshold,
                     const LineGeometry &line, int evalBegin, int evalEnd)
{
    const double step = line.pixelsPerSample();
    auto isDark = [&](int i) {
        return profile[static_cast<std::size_t>(i)] < threshold[static_cast<std::size_t>(i)];
    };
    auto inWindow = [&](int i) {
        const double centre = (i + 0.5) * step;
        return centre >= evalBegin && centre <= evalEnd;
    };

    EdgeResult result;
    int darkSamples = 0;
    int darkBeforeFirst = 0;
    int darkAfterLast = 0;
    // Stays -1 until the first sample inside the window, so a change of brightness at the window's
    // border is not taken for an edge.
    int previous = -1;
    for (int i = 0; i < kVideoSamples; ++i) {
        darkSamples += isDark(i) ? 1 : 0;
        if (!inWindow(i))
            continue;
        if (previous >= 0 && isDark(previous) != isDark(i)) {
            const double dPrev = profile[static_cast<std::size_t>(previous)] -
                                 double(threshold[static_cast<std::size_t>(previous)]);
            const double dHere = profile[static_cast<std::size_t>(i)] -
                                 double(threshold[static_cast<std::size_t>(i)]);
            // Places the crossing where the line between the two differences reaches zero. With
            // 300 at sample 106, -100 at the next and 24 pixels per sample, it is (106.5 + 0.75) *
            // 24 = 2574. The divisor cannot be zero, because exactly one of the two is below the
            // threshold.
            const double position = (previous + 0.5 + dPrev / (dPrev - dHere)) * step;
            if (result.count == 0)
                result.left = pixelPosition(position, line);
            result.right = pixelPosition(position, line);
            ++result.count;
            // Restarted at each crossing, so that only the dark samples behind the last one
            // remain.
            darkAfterLast = 0;
        }
        if (isDark(i)) {
            if (result.count == 0)
                ++darkBeforeFirst;
            else
                ++darkAfterLast;
        }
        previous = i;
    }
    // Without a crossing there is no left or right side, so the dark samples counted so far are
    // not reported as one. The total for the line is still given.
    if (result.count > 0) {
        result.darkLeft = pixelsOfSamples(darkBeforeFirst, line);
        result.darkRight = pixelsOfSamples(darkAfterLast, line);
    }
    result.darkPixels = pixelsOfSamples(darkSamples, line);
    return result;
}

} // namespace sim
