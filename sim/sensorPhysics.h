#pragma once
// The physical side of the simulated sensor: a laser beam lighting a CCD line,
// an object in the beam casting a shadow, the video profile the line sees and
// the edges found where that profile crosses the video threshold.
// Pure functions: time and seed are inputs, so every scan can be reproduced.

#include <array>
#include <cstdint>

namespace sim
{

// The sensor reports its video as 256 values, whatever the pixel count.
constexpr int kVideoSamples = 256;
using VideoCurve = std::array<uint16_t, kVideoSamples>;

struct LineGeometry {
    int pixelCount = 6144;      // position units of the line
    int videoResolution = 1024; // full-scale intensity: 256 or 1024

    int brightestValue() const { return videoResolution - 1; }
    double pixelsPerSample() const { return static_cast<double>(pixelCount) / kVideoSamples; }
};

// The shadow in the beam. Positions in pixels along the line.
struct ObjectConfig {
    bool present = true;
    bool moving = true;
    double widthPx = 1024;
    double centrePx = 3072;
    double amplitudePx = 1228;
    double periodS = 8.0; // one sine swing of a moving object

    // A shadow of a sixth of the line in its middle, swinging over a fifth of it.
    static ObjectConfig forLine(int pixelCount);
    double centreAt(double timeS) const;
};

// The bright level of the beam without an object and without noise: strongest
// in the middle of the line, weaker toward its ends, scaled by the light power
// (500 = nominal, 0..1000).
VideoCurve beamLevel(const LineGeometry &line, uint16_t power);

// One scan at the given time: bright outside the shadow, dark inside it, with
// noise that depends only on the seed and the scan (1000 scans per second).
VideoCurve videoProfile(const LineGeometry &line, const ObjectConfig &object, uint16_t power,
                        uint64_t seed, double timeS);

// The threshold of the fixed mode: a flat line at percent of the full scale.
VideoCurve fixedThreshold(const LineGeometry &line, uint16_t percent);

// Every value times percent / 100, limited to the brightest value.
VideoCurve scaledCurve(const VideoCurve &reference, uint16_t percent, const LineGeometry &line);

// Moving average over five neighbours, shorter at the ends.
VideoCurve smoothedCurve(const VideoCurve &curve);

struct EdgeResult {
    int count = 0;           // threshold crossings inside the evaluation window
    uint16_t left = 0;       // first crossing, pixels (0 when none)
    uint16_t right = 0;      // last crossing, pixels (0 when none)
    uint16_t darkLeft = 0;   // dark pixels in the window before the first crossing
    uint16_t darkRight = 0;  // dark pixels in the window after the last crossing
    uint16_t darkPixels = 0; // dark pixels of the whole line
};

// Samples whose centre lies in [evalBegin, evalEnd] are searched; a sample is
// dark when its value is below the threshold. Crossings are interpolated
// between the two neighbouring sample centres.
EdgeResult findEdges(const VideoCurve &profile, const VideoCurve &threshold,
                     const LineGeometry &line, int evalBegin, int evalEnd);

} // namespace sim
