// The numbers behind the roll graph, the position bar and the millimetre displays.
#include "core/millimetres.h"
#include "core/positionBarModel.h"
#include "core/rollTraces.h"
#include "core/toleranceBand.h"
#include "core/videoCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

namespace
{

// The millimetre zoom expectations further down are worked out for 2048 pixels, so they have to be
// recomputed if this changes.
constexpr int N = 2048;

// Gives 25.5 / 2048, about 0.01245 mm per pixel. A posMax other than 0 is what makes the model
// count as identified; tests for the time before that set it back to 0.
ModelConstants identifiedModel()
{
    ModelConstants model;
    model.pixelCount = N;
    model.rangeMm = 25.5;
    model.mmPerPixel = 25.5 / N;
    model.posMin = 1;
    model.posMax = N;
    return model;
}

// Hardware mode 0 lets the two tolerances of the frame take effect. In modes 1 and 3 both limits
// collapse onto the set point, whatever the frame holds. Mind the argument order: upper first,
// then lower.
ParameterFrame softwareTolerances(uint16_t upper, uint16_t lower)
{
    ParameterFrame frame;
    frame.hardwareMode = 0;
    frame.upperTolerance = upper;
    frame.lowerTolerance = lower;
    return frame;
}

DataRecord recordAt(uint16_t setPoint, uint16_t mValue)
{
    DataRecord record;
    record.setPoint = setPoint;
    record.mValue = mValue;
    return record;
}

// Trace t of sample k holds 10 * k + t, so sample 6 is 61 to 66. With six traces no value occurs
// twice, and a sample or trace in the wrong place shows up by its number.
RollSample numberedSample(int k)
{
    RollSample sample;
    std::iota(sample.begin(), sample.end(), 10.0 * k + 1);
    return sample;
}

TEST(RollHistory, FirstSampleAfterStartLandsAtTheEndBehindZeros)
{
    RollHistory history{};
    // The history is one flat row of samples with six traces side by side. Appending shifts it by
    // one whole sample, so the new one fills the last six places and the zeros in front stay.
    appendRollSample(history, numberedSample(1));
    for (int i = 0; i < kRollHistorySize - kRollTraceCount; ++i)
        ASSERT_EQ(history[i], 0.0) << i;
    for (int t = 1; t <= kRollTraceCount; ++t)
        EXPECT_EQ(history[kRollHistorySize - kRollTraceCount + t - 1], 10.0 + t);
}

TEST(RollHistory, HoldsTheLastHundredSamplesOldestFirst)
{
    RollHistory history{};
    // Five samples more than the history holds. Slot 0 then starts with 61, the first trace of
    // sample 6, and slot 99 ends with 1056, the last trace of sample 105.
    for (int k = 1; k <= 105; ++k)
        appendRollSample(history, numberedSample(k));
    // Samples 1 to 5 have rolled out; sample 6 is now the oldest.
    for (int k = 0; k < kRollSampleCount; ++k)
        for (int t = 1; t <= kRollTraceCount; ++t)
            ASSERT_EQ(history[6 * k + t - 1], 10.0 * (k + 6) + t) << "k=" << k << " t=" << t;
}

struct TraceCase {
    const char *name;
    uint16_t setPoint;
    uint16_t hardwareMode;
    // In order: upper limit, lower limit, set point, measured value, then the two traces that
    // depend on the analog output mode.
    RollSample expected; // mValue 1000, analog output mode 0
};

void PrintTo(const TraceCase &c, std::ostream *os)
{
    *os << c.name;
}

class RollTraceLimits : public testing::TestWithParam<TraceCase>
{
};

TEST_P(RollTraceLimits, SetPointAndToleranceLimits)
{
    const TraceCase &c = GetParam();
    ParameterFrame frame = softwareTolerances(100, 50);
    frame.hardwareMode = c.hardwareMode;
    // The last argument selects the unit: 0 leaves the sample in pixels, 1 converts it to
    // millimetres.
    const RollSample sample = rollSample(recordAt(c.setPoint, 1000), frame, identifiedModel(), 0);
    EXPECT_EQ(sample, c.expected);
}

// The set point is pulled into its range before the limits are formed from it: set point 0 is
// drawn at 1, so its upper limit is 101 and not 100. The limits are then held within 1 and N - 1:
// 30 - 50 becomes 1, N - 50 + 100 becomes N - 1. Only the set point may reach N, as N + 7 does,
// and its lower limit is then counted from N.
INSTANTIATE_TEST_SUITE_P(
    Traces, RollTraceLimits,
    testing::Values(
        TraceCase{"inside", 1000, 0, {1100, 950, 1000, 1000, 1000, 1000}},
        TraceCase{"setPointZeroDrawnAtOne", 0, 0, {101, 1, 1, 1000, 1000, 1000}},
        TraceCase{"lowerLimitAtLeastOne", 30, 0, {130, 1, 30, 1000, 1000, 1000}},
        TraceCase{
            "upperLimitAtMostNMinusOne", N - 50, 0, {N - 1, N - 100, N - 50, 1000, 1000, 1000}},
        TraceCase{"setPointNMinusOneStays", N - 1, 0, {N - 1, N - 51, N - 1, 1000, 1000, 1000}},
        TraceCase{"setPointAboveNMinusOneDrawnAtN", N + 7, 0, {N - 1, N - 50, N, 1000, 1000, 1000}},
        TraceCase{"hardwareModeOneLimitsOnSetPoint", 1000, 1, {1000, 1000, 1000, 1000, 1000, 1000}},
        TraceCase{
            "hardwareModeThreeLimitsOnSetPoint", 1000, 3, {1000, 1000, 1000, 1000, 1000, 1000}},
        TraceCase{"hardwareModeTwoUsesFrame", 1000, 2, {1100, 950, 1000, 1000, 1000, 1000}}),
    [](const auto &info) { return info.param.name; });

struct AnalogCase {
    const char *name;
    uint16_t analogOutMode;
    uint16_t maxValue;
    double trace5;
    double trace6;
};

void PrintTo(const AnalogCase &c, std::ostream *os)
{
    *os << c.name;
}

class RollAnalogTraces : public testing::TestWithParam<AnalogCase>
{
};

TEST_P(RollAnalogTraces, FollowTheAnalogOutputMode)
{
    const AnalogCase &c = GetParam();
    ParameterFrame frame = softwareTolerances(100, 100);
    frame.analogOutMode = c.analogOutMode;
    // Value, minimum and maximum differ, so the result shows which of them each trace picked.
    DataRecord record = recordAt(1000, 1010);
    record.minValue = 900;
    record.maxValue = c.maxValue;
    const RollSample sample = rollSample(record, frame, identifiedModel(), 0);
    // The fourth trace shows the measured value whatever the mode.
    EXPECT_EQ(sample[3], 1010.0);
    EXPECT_EQ(sample[4], c.trace5);
    EXPECT_EQ(sample[5], c.trace6);
}

// Modes 2 and 3 put the maximum on the fifth trace, modes 1 and 3 the minimum on the sixth; a
// trace without its extreme repeats the measured value. A maximum of N - 1 is drawn at 1. Mode 4
// ignores the record and gives N - 1 and 1.
INSTANTIATE_TEST_SUITE_P(Modes, RollAnalogTraces,
                         testing::Values(AnalogCase{"value", 0, 1100, 1010, 1010},
                                         AnalogCase{"minimum", 1, 1100, 1010, 900},
                                         AnalogCase{"maximum", 2, 1100, 1100, 1010},
                                         AnalogCase{"maximumAtLastPixelDrawnAtOne", 2, N - 1, 1,
                                                    1010},
                                         AnalogCase{"minimumAndMaximum", 3, 1100, 1100, 900},
                                         AnalogCase{"unknownModeFullScale", 4, 1100, N - 1, 1}),
                         [](const auto &info) { return info.param.name; });

struct ZoomCase {
    const char *name;
    uint16_t setPoint;
    uint16_t tolerance;
    uint16_t mValue;
    int lower;
    int upper;
};

void PrintTo(const ZoomCase &c, std::ostream *os)
{
    *os << c.name;
}

class RollZoom : public testing::TestWithParam<ZoomCase>
{
};

TEST_P(RollZoom, RangeAroundSetPointAndValue)
{
    const ZoomCase &c = GetParam();
    // Both tolerances are equal here, so a row tests one reach for both sides; the test with
    // separate tolerances follows below.
    const RollZoomRange range = rollZoomRange(recordAt(c.setPoint, c.mValue),
                                              softwareTolerances(c.tolerance, c.tolerance), N);
    EXPECT_EQ(range.lower, c.lower);
    EXPECT_EQ(range.upper, c.upper);
}

// Tolerance 39 reaches 40 pixels to either side of the set point, tolerance 40 reaches 80. A value
// beyond that moves only the end on its own side, to 60 or 100 pixels past the value: 959 gives
// 959 - 60 = 899 while the upper end stays at 1040. A value exactly on the end moves nothing. The
// ends are finally held within 1 and N - 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RollZoom,
    testing::Values(ZoomCase{"tolerance39FixedReach", 1000, 39, 1000, 960, 1040},
                    ZoomCase{"tolerance40TwiceTheTolerance", 1000, 40, 1000, 920, 1080},
                    ZoomCase{"valueOnNarrowEndKeepsIt", 1000, 39, 960, 960, 1040},
                    ZoomCase{"valueBelowNarrowReach", 1000, 39, 959, 899, 1040},
                    ZoomCase{"valueAboveNarrowReach", 1000, 39, 1041, 960, 1101},
                    ZoomCase{"valueBelowWideReach", 1000, 40, 900, 800, 1080},
                    ZoomCase{"valueAboveWideReach", 1000, 40, 1100, 920, 1200},
                    ZoomCase{"lowerEndAtLeastOne", 20, 39, 20, 1, 60},
                    ZoomCase{"upperEndAtMostNMinusOne", N - 20, 39, N - 20, N - 60, N - 1}),
    [](const auto &info) { return info.param.name; });

TEST(RollZoom, SeparateUpperAndLowerTolerances)
{
    // The sides choose their reach separately: 1000 - 80 below for tolerance 40 and 1000 + 40
    // above for 39. Swapped tolerances would give 960 and 1080.
    const RollZoomRange range = rollZoomRange(recordAt(1000, 1000), softwareTolerances(39, 40), N);
    EXPECT_EQ(range.lower, 920);
    EXPECT_EQ(range.upper, 1040);
}

TEST(RollUnits, MillimetreSampleScalesAllSixTracesByTheNominalSlope)
{
    const ModelConstants model = identifiedModel();
    ParameterFrame frame = softwareTolerances(100, 50);
    // Mode 3 fills the last two traces with maximum and minimum, so all six pixel values differ
    // and a mixed-up trace cannot pass.
    frame.analogOutMode = 3;
    DataRecord record = recordAt(1000, 1020);
    record.minValue = 980;
    record.maxValue = 1030;
    const RollSample pixels = rollSample(record, frame, model, 0);
    const RollSample mm = rollSample(record, frame, model, 1);
    EXPECT_EQ(pixels, (RollSample{1100, 950, 1000, 1020, 1030, 980}));
    // Limits are formed in pixels and scaled afterwards: the upper limit 1100 becomes 1100 * 25.5
    // / 2048, about 13.70 mm.
    for (int t = 0; t < kRollTraceCount; ++t)
        EXPECT_DOUBLE_EQ(mm[t], pixels[t] * model.mmPerPixel) << t;
}

struct AxisCase {
    const char *name;
    int mmMode;
    bool zoom;
    const char *title;
    int decimals;
    double min;
    double max;
};

void PrintTo(const AxisCase &c, std::ostream *os)
{
    *os << c.name;
}

class RollAxisScale : public testing::TestWithParam<AxisCase>
{
};

TEST_P(RollAxisScale, ByUnitAndZoom)
{
    const AxisCase &c = GetParam();
    // Zoom range 920..1080 pixels, 11.455..13.447 mm.
    const RollAxis axis = rollAxis(recordAt(1000, 1000), softwareTolerances(40, 40),
                                   identifiedModel(), c.mmMode, c.zoom);
    // Compares the text; comparing the two pointers would depend on where the literals are stored.
    EXPECT_STREQ(axis.title, c.title);
    EXPECT_EQ(axis.decimals, c.decimals);
    // Exact comparison is possible because the ends are whole numbers in both units.
    EXPECT_EQ(axis.min, c.min);
    EXPECT_EQ(axis.max, c.max);
}

// In millimetres the lower end is cut to a whole number and the upper end raised to one, so the
// axis covers the whole range: 25.5 gives 26, and 11.455 to 13.447 gives 11 to 14. Rounding to the
// nearest would give 13 and cut off the top.
INSTANTIATE_TEST_SUITE_P(
    Axes, RollAxisScale,
    testing::Values(AxisCase{"pixelFullScale", 0, false, "Measurement-Value [pixel]", 0, 0, N},
                    AxisCase{"pixelZoom", 0, true, "Measurement-Value [pixel]", 0, 920, 1080},
                    AxisCase{"mmFullScaleRoundedUp", 1, false, "Measurement-Value [mm]", 2, 0, 26},
                    AxisCase{"mmZoomTruncatedAndRoundedUp", 1, true, "Measurement-Value [mm]", 2,
                             11, 14}),
    [](const auto &info) { return info.param.name; });

// The lower end 11.455 of the table above becomes 11 by truncating as well as by rounding. Here
// 11.953 separates the two: rounding would give 12 and leave part of the zoom range off the axis.
TEST(RollAxisScale, MillimetreZoomTruncatesALowerEndPastTheHalf)
{
    // Zoom range 960..1120 pixels, 11.953..13.945 mm.
    const RollAxis axis =
        rollAxis(recordAt(1040, 1040), softwareTolerances(40, 40), identifiedModel(), 1, true);
    EXPECT_EQ(axis.min, 11);
    EXPECT_EQ(axis.max, 14);
}

TEST(ToleranceCheck, LimitsThemselvesAreInTolerance)
{
    // The band is 950 to 1100. Both limits belong to it, and one pixel further is out on either
    // side.
    const ToleranceBand band = toleranceBand(recordAt(1000, 0), softwareTolerances(100, 50), N);
    EXPECT_TRUE(inTolerance(band, 1100));
    EXPECT_FALSE(inTolerance(band, 1101));
    EXPECT_TRUE(inTolerance(band, 950));
    EXPECT_FALSE(inTolerance(band, 949));
}

// The set point is fixed at 1000, and the brightness of the two sides is left unset. Tests that
// depend on either have to set it afterwards.
DataRecord edgesRecord(uint16_t edges, uint16_t eLeft, uint16_t eRight)
{
    DataRecord record;
    record.edges = edges;
    record.eLeft = eLeft;
    record.eRight = eRight;
    record.setPoint = 1000;
    return record;
}

// Copies the rectangles that are present into a vector, so that they compare directly with an
// expected list, the empty one included.
std::vector<BarRect> rectsOf(const BarRects &rects)
{
    return {rects.begin(), rects.end()};
}

// Rectangles are written as x1, y1, x2, y2 and colour. The shadow takes the upper half of the bar,
// 0.5 to 1.0, and leaves the lower half to the tolerance windows.
struct ShadowCase {
    const char *name;
    uint16_t edges;
    uint16_t sideLeft;
    uint16_t sideRight;
    std::vector<BarRect> expected;
};

void PrintTo(const ShadowCase &c, std::ostream *os)
{
    *os << c.name;
}

class PositionBarShadow : public testing::TestWithParam<ShadowCase>
{
};

TEST_P(PositionBarShadow, ByEdgeCount)
{
    const ShadowCase &c = GetParam();
    DataRecord record = edgesRecord(c.edges, 700, 1300);
    record.sideLeft = c.sideLeft;
    record.sideRight = c.sideRight;
    const PositionBarModel bar =
        positionBarModel(record, softwareTolerances(100, 100), identifiedModel());
    EXPECT_EQ(rectsOf(bar.shadow), c.expected);
}

// With one edge the shadow runs from it towards the side with the larger value: 3 against 9 fills
// 700 to N. Equal sides count as left, giving 1 to 700. From two edges on, the side values play no
// part and the shadow lies between left and right edge, also for five edges.
INSTANTIATE_TEST_SUITE_P(
    Edges, PositionBarShadow,
    testing::Values(
        ShadowCase{"noEdgeNoShadow", 0, 0, 0, {}},
        ShadowCase{"oneEdgeDarkToTheRight", 1, 3, 9, {{700, 0.5, N, 1.0, BarColour::Shadow}}},
        ShadowCase{"oneEdgeDarkToTheLeft", 1, 9, 3, {{1, 0.5, 700, 1.0, BarColour::Shadow}}},
        ShadowCase{"oneEdgeEqualSidesToTheLeft", 1, 5, 5, {{1, 0.5, 700, 1.0, BarColour::Shadow}}},
        ShadowCase{"twoEdgesBetween", 2, 0, 0, {{700, 0.5, 1300, 1.0, BarColour::Shadow}}},
        ShadowCase{"moreEdgesBetween", 5, 0, 0, {{700, 0.5, 1300, 1.0, BarColour::Shadow}}}),
    [](const auto &info) { return info.param.name; });

TEST(PositionBarShadow, OneEdgeBeforeIdentificationEndsAtPosMax)
{
    DataRecord record = edgesRecord(1, 700, 0);
    // The right side has to be the larger one here, since only a shadow to the right ends at
    // posMax; equal sides would draw to the left.
    record.sideRight = 1;
    ModelConstants model = identifiedModel();
    // The end is taken over from the model as it is, so the rectangle runs from 700 to 0.
    model.posMax = 0;
    const PositionBarModel bar = positionBarModel(record, softwareTolerances(100, 100), model);
    EXPECT_EQ(rectsOf(bar.shadow), (std::vector<BarRect>{{700, 0.5, 0, 1.0, BarColour::Shadow}}));
}

struct CursorCase {
    const char *name;
    uint16_t evalMode;
    uint16_t eLeft;
    uint16_t eRight;
    int16_t posMax;
    double x;
};

void PrintTo(const CursorCase &c, std::ostream *os)
{
    *os << c.name;
}

class PositionBarCursor : public testing::TestWithParam<CursorCase>
{
};

TEST_P(PositionBarCursor, EvaluatedPositionWithinTheModel)
{
    const CursorCase &c = GetParam();
    ModelConstants model = identifiedModel();
    model.posMax = c.posMax;
    ParameterFrame frame = softwareTolerances(100, 100);
    frame.evalMode = c.evalMode;
    const PositionBarModel bar = positionBarModel(edgesRecord(2, c.eLeft, c.eRight), frame, model);
    EXPECT_EQ(bar.position, (BarCursor{c.x, 0.5}));
}

// Mode 0 takes the left edge, mode 1 the right and mode 2 the middle: (700 + 1301) / 2 is 1000
// with the remainder dropped. An edge of 0 counts as missing, and the middle is then 1, not half
// of the other edge. The result is held within posMin and posMax. With posMax still 0 the lower
// limit wins and the cursor stands at 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, PositionBarCursor,
    testing::Values(CursorCase{"leftEdge", 0, 700, 1301, N, 700},
                    CursorCase{"rightEdge", 1, 700, 1301, N, 1301},
                    CursorCase{"middleRemainderDropped", 2, 700, 1301, N, 1000},
                    CursorCase{"middleWithoutLeftEdgeAtOne", 2, 0, 1301, N, 1},
                    CursorCase{"middleWithoutRightEdgeAtOne", 2, 700, 0, N, 1},
                    CursorCase{"leftEdgeZeroLimitedToPosMin", 0, 0, 1301, N, 1},
                    CursorCase{"beyondPosMaxLimited", 1, 700, 1900, 1800, 1800},
                    CursorCase{"beforeIdentificationAtOne", 1, 700, 1301, 0, 1}),
    [](const auto &info) { return info.param.name; });

TEST(PositionBar, AxisAndEvaluationWindowCursors)
{
    ParameterFrame frame = softwareTolerances(100, 100);
    // Window values unlike any edge or limit, so a cursor taken from the wrong field is noticed.
    // They reach the bar unchanged.
    frame.evalBegin = 17;
    frame.evalEnd = 2001;
    const PositionBarModel bar =
        positionBarModel(edgesRecord(2, 700, 1300), frame, identifiedModel());
    EXPECT_EQ(bar.xMin, 1.0);
    EXPECT_EQ(bar.xMax, N);
    // Cursors sit at height 0.5, on the border between shadow and tolerance windows.
    EXPECT_EQ(bar.evalBegin, (BarCursor{17, 0.5}));
    EXPECT_EQ(bar.evalEnd, (BarCursor{2001, 0.5}));
}

// One pair of x ends per expected window. Height and colour are the same for all windows, and the
// test adds them.
struct WindowCase {
    const char *name;
    uint16_t evalMode;
    uint16_t edges;
    uint16_t eLeft;
    uint16_t eRight;
    uint16_t setPoint;
    uint16_t upper;
    uint16_t lower;
    std::vector<std::pair<double, double>> windows;
};

void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.name;
}

class PositionBarWindows : public testing::TestWithParam<WindowCase>
{
};

TEST_P(PositionBarWindows, InTheLowerHalf)
{
    const WindowCase &c = GetParam();
    DataRecord record = edgesRecord(c.edges, c.eLeft, c.eRight);
    // Replaces the 1000 that edgesRecord puts in.
    record.setPoint = c.setPoint;
    ParameterFrame frame = softwareTolerances(c.upper, c.lower);
    frame.evalMode = c.evalMode;
    const PositionBarModel bar = positionBarModel(record, frame, identifiedModel());
    std::vector<BarRect> expected;
    for (const auto &[x1, x2] : c.windows)
        expected.push_back({x1, 0.0, x2, 0.5, BarColour::Tolerance});
    EXPECT_EQ(rectsOf(bar.toleranceWindows), expected);
}

// Modes 0 and 1 give one window from set point minus lower to set point plus upper tolerance, even
// without edges. A left end below 0 goes to 1, but 0 itself stays; a right end above N - 1 goes to
// N. Mode 2 treats the set point as a width around the middle E and gives two mirrored windows,
// U/2 outwards and L/2 inwards: 1000 - 300 - 50 = 650 to 725, and 1275 to 1350. Without edges
// there is no middle and hence no window.
INSTANTIATE_TEST_SUITE_P(
    Modes, PositionBarWindows,
    testing::Values(
        WindowCase{"aroundSetPoint", 0, 2, 700, 1300, 1000, 100, 50, {{950, 1100}}},
        WindowCase{"evenWithoutEdges", 1, 0, 0, 0, 1000, 100, 50, {{950, 1100}}},
        WindowCase{"leftEndZeroStays", 0, 2, 700, 1300, 100, 100, 100, {{0, 200}}},
        WindowCase{"negativeLeftEndAtOne", 0, 2, 700, 1300, 100, 100, 101, {{1, 200}}},
        WindowCase{
            "rightEndNMinusOneStays", 0, 2, 700, 1300, N - 101, 100, 100, {{N - 201, N - 1}}},
        WindowCase{"rightEndBeyondAtN", 0, 2, 700, 1300, N - 100, 100, 100, {{N - 200, N}}},
        WindowCase{"widthNoEdgesNoWindow", 2, 0, 700, 1300, 600, 100, 50, {}},
        // E = 1000, S/2 = 300, U/2 = 50, L/2 = 25, remainders dropped.
        WindowCase{"widthTwoWindows", 2, 2, 700, 1301, 601, 101, 51, {{650, 725}, {1275, 1350}}},
        // E = 1: window 1 lies wholly below the line, only its left end is pulled in.
        WindowCase{
            "widthMissingEdgeLeftEndAtOne", 2, 1, 0, 1300, 600, 100, 50, {{1, -274}, {276, 351}}},
        // E = 2000, S/2 = 5: window 1 is pulled in at N, window 2 runs past it.
        WindowCase{"widthOnlyLeftWindowLimited",
                   2,
                   2,
                   1990,
                   2010,
                   10,
                   100,
                   200,
                   {{1945, N}, {1905, 2055}}}),
    [](const auto &info) { return info.param.name; });

TEST(Millimetres, EachSourceItsOwnWay)
{
    // The slope is in micrometres per pixel: 1000 * 12.5 / 1000 is 12.5 mm. A slope of 0 gives 0
    // mm.
    EXPECT_DOUBLE_EQ(slopePixelsToMm(1000, 12.5), 12.5);
    EXPECT_EQ(slopePixelsToMm(1000, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(sensorMicrometresToMm(12345), 12.345);
    // This value does not fit a signed 32-bit integer, so the conversion has to stay unsigned
    // until it is a double.
    EXPECT_DOUBLE_EQ(sensorMicrometresToMm(4'000'000'000u), 4'000'000.0);
}

Curve rampCurve()
{
    Curve curve;
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<uint16_t>(4 * i);
    return curve;
}

TEST(VideoCurves, FlatCurveTruncatesTheQuotient)
{
    // Level times percent is divided by 100 last and the fraction dropped: 1024 * 33 / 100 is
    // 337.92 and becomes 337. Dividing first would turn 33 percent into 0.
    const std::pair<uint16_t, uint16_t> cases[] = {{1024, 50}, {1024, 33}, {256, 99}, {255, 0}};
    const uint16_t expected[] = {512, 337, 253, 0};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Curve curve = flatCurve(cases[c].first, cases[c].second);
        EXPECT_TRUE(
            std::all_of(curve.begin(), curve.end(), [&](uint16_t v) { return v == expected[c]; }))
            << cases[c].first << " x " << cases[c].second << "%";
    }
}

TEST(VideoCurves, ScaledCurveTakesEachPositionsShareWithoutOverflow)
{
    // Single positions are overwritten with values whose share is not whole or whose product is
    // large; the ramp stays in place elsewhere.
    Curve profile = rampCurve(); // 0, 4, ... 1020
    profile[1] = 1001;
    profile[2] = 65535; // the product needs 32 bits
    profile[3] = 3;
    struct Case {
        uint16_t percent;
        std::size_t position;
        uint16_t expected;
    };
    // Half of 1001 is 500.5 and gives 500; 33% of 3 is 0.99 and gives 0. Percentages above 100 are
    // not capped: 150% of 1001 gives 1501.
    const Case cases[] = {{50, 1, 500},   {100, 2, 65535}, {33, 3, 0},
                          {40, 255, 408}, {0, 255, 0},     {150, 1, 1501}};
    for (const Case &c : cases)
        EXPECT_EQ(scaledCurve(profile, c.percent)[c.position], c.expected)
            << c.percent << "% at " << c.position;
}

TEST(VideoCurves, TwoLevelProfileIsBrightOnlyAboveTheReference)
{
    const Curve reference = flatCurve(1024, 50); // 512 everywhere
    Curve profile = rampCurve();                 // 0, 4, ... 1020
    // The profile is both input and output, so another comparison needs a fresh ramp. The last
    // argument is the number of levels, and the bright value is one less: 1023 for 1024 levels.
    makeTwoLevel(profile, reference, 1024);
    EXPECT_EQ(profile[127], 0);    // 508 below
    EXPECT_EQ(profile[128], 0);    // 512 on the curve counts as not above
    EXPECT_EQ(profile[129], 1023); // 516 above
    EXPECT_EQ(profile[255], 1023);

    // With 256 levels the reference is 128. Position 32 holds exactly 128 and stays dark, position
    // 33 holds 132 and becomes 255.
    Curve small = rampCurve();
    makeTwoLevel(small, flatCurve(256, 50), 256);
    EXPECT_EQ(small[32], 0);
    EXPECT_EQ(small[33], 255);
    // Against a curve that is not flat each position has its own reference.
    Curve same = rampCurve();
    makeTwoLevel(same, rampCurve(), 1024);
    EXPECT_TRUE(std::all_of(same.begin(), same.end(), [](uint16_t v) { return v == 0; }));
}

TEST(VideoCurves, TheThresholdModeChoosesReferenceAndDrawnCurve)
{
    Curve fixed, stored, preview, sensor;
    fixed.fill(1);
    stored.fill(2);
    preview.fill(3);
    sensor.fill(4);
    // The struct refers to the four curves and does not copy them, as the address checks below
    // require, so the curves have to outlive it.
    const ThresholdCurves curves{fixed, stored, preview, sensor};
    EXPECT_EQ(&twoLevelReference(curves, true), &fixed);
    EXPECT_EQ(&twoLevelReference(curves, false), &stored);
    EXPECT_EQ(&drawnThreshold(curves, true, false), &fixed);
    // The fixed threshold takes precedence; the last argument matters only when it is off,
    // choosing between preview and sensor curve.
    EXPECT_EQ(&drawnThreshold(curves, true, true), &fixed);
    EXPECT_EQ(&drawnThreshold(curves, false, true), &preview);
    EXPECT_EQ(&drawnThreshold(curves, false, false), &sensor);
}

} // namespace
