// The calibration line from one or two reference objects.
#include "core/calibrationFit.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace
{

// The two points every expected line here is derived from: slope (21960 - 7960) / (662 - 241) =
// 14000 / 421 = 33.25416, intercept 7960 - 241 * 33.25416 = -54.25.
constexpr CalibPoint kObject1{241, 7960};
constexpr CalibPoint kObject2{662, 21960};
constexpr CalibPoints kStored{kObject1, kObject2};
// Takes the first slot whenever a single object has to define the line, so that line has an
// intercept of 0.
constexpr CalibPoint kOrigin{0, 0};

struct PointsCase {
    const char *name;
    bool object1Accepted;
    bool object2Accepted;
    CalibPoint first;
    CalibPoint second;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const PointsCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitPointsTable : public ::testing::TestWithParam<PointsCase>
{
};

TEST_P(FitPointsTable, TakeTheOriginForAnObjectNotAccepted)
{
    const PointsCase &c = GetParam();
    // The stored pair stays the same in all four cases; the two flags alone decide which points
    // come back and in which slot.
    const CalibPoints points = fitPoints(kStored, c.object1Accepted, c.object2Accepted);
    EXPECT_EQ(points[0].pixels, c.first.pixels);
    EXPECT_EQ(points[0].um, c.first.um);
    EXPECT_EQ(points[1].pixels, c.second.pixels);
    EXPECT_EQ(points[1].um, c.second.um);
}

// A single accepted object moves to the second slot, behind the origin, even when it is object 1.
// With neither accepted the result is the same as for object 1 alone, not an empty set.
INSTANTIATE_TEST_SUITE_P(Accepted, FitPointsTable,
                         ::testing::Values(PointsCase{"both", true, true, kObject1, kObject2},
                                           PointsCase{"object1", true, false, kOrigin, kObject1},
                                           PointsCase{"object2", false, true, kOrigin, kObject2},
                                           PointsCase{"none", false, false, kOrigin, kObject1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The slope and intercept are those of the exact line; the offset is the intercept after
// recordLine has made it a whole number, so -54.25 becomes -54.
struct LineCase {
    const char *name;
    CalibPoints points;
    double slope;
    double intercept;
    int32_t offset;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitLineTable : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(FitLineTable, PassesThroughBothPoints)
{
    const LineCase &c = GetParam();
    const auto line = fitLine(c.points);
    // Stops the case here, because the next lines dereference the optional.
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->slope, c.slope, 1e-9);
    EXPECT_NEAR(line->intercept, c.intercept, 1e-6);
    const auto stored = recordLine(*line);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->offsetUm, c.offset);
}

// The falling case gives (4000 - 5000) / (200 - 100) = -10 and 5000 + 10 * 100 = 6000, so negative
// slopes are valid. The positive offset comes from (5000 - 1800) / 200 = 16 and 1800 - 16 * 100 =
// 200.
INSTANTIATE_TEST_SUITE_P(
    Points, FitLineTable,
    ::testing::Values(
        LineCase{"twoObjects", kStored, 33.2541567695962, -54.2517814726841, -54},
        LineCase{"throughOrigin", {kOrigin, kObject1}, 33.0290456431535, 0.0, 0},
        // Points given right to left give the same line.
        LineCase{"reversed", {kObject2, kObject1}, 33.2541567695962, -54.2517814726841, -54},
        LineCase{"falling", {CalibPoint{100, 5000}, CalibPoint{200, 4000}}, -10.0, 6000.0, 6000},
        LineCase{
            "positiveOffset", {CalibPoint{100, 1800}, CalibPoint{300, 5000}}, 16.0, 200.0, 200}),
    [](const auto &info) { return std::string(info.param.name); });

// Equal pixel values make the divisor of the slope 0. That holds for a vertical pair with
// different heights and for the same point given twice.
TEST(FitLine, GivesNoLineForTwoEqualPixelValues)
{
    EXPECT_FALSE(fitLine({CalibPoint{241, 7960}, CalibPoint{241, 21960}}).has_value());
    EXPECT_FALSE(fitLine({kOrigin, kOrigin}).has_value());
}

TEST(RecordLine, TruncatesTheSlopeRoundsTheOffsetAndRefusesWhatTheRecordCannotHold)
{
    struct Case {
        double slope;
        double intercept;
        std::optional<std::pair<int32_t, int32_t>> stored;
    };
    // Dividing by a power of two is exact in a double, so multiplying by 16384 again gives
    // 2147483647 and not a neighbour of it.
    constexpr double kMaxSlope = std::numeric_limits<int32_t>::max() / 16384.0;
    // The slope is scaled by 16384 and cut towards zero: 33.25415677 * 16384 = 544836.10 gives
    // 544836, and -1.00001 gives -16384. The offset is rounded with halves away from zero, so
    // -54.5 gives -55 and 54.5 gives 55. The refused offsets are those that round past the int32
    // limits, as 2147483647.5 does to 2147483648. A slope of 1/65535 scales to about 0.25 and
    // would be cut to 0, so it is refused, while a true 0.0 is stored.
    const Case cases[] = {
        {33.2541567695962, -54.49, std::pair{544836, -54}},
        {33.2541567695962, -54.5, std::pair{544836, -55}},
        {-1.00001, 54.5, std::pair{-16384, 55}},
        {0.0, 0.49, std::pair{0, 0}},
        {kMaxSlope, 2147483647.0, std::pair{2147483647, 2147483647}},
        {-131072.0, -2147483648.0, std::pair{-2147483647 - 1, -2147483647 - 1}},
        {1.0 / 16384, 0, std::pair{1, 0}},
        // Beyond the fields: no clamp.
        {2e9, -2e9, std::nullopt},
        {kMaxSlope + 1.0 / 16384, 0, std::nullopt},
        {-131072.0 - 1.0 / 16384, 0, std::nullopt},
        {33.25, 2147483647.5, std::nullopt},
        {33.25, -2147483648.5, std::nullopt},
        // Below the record's step: not stored as a slope of 0.
        {1.0 / 65535, 0, std::nullopt},
        {-1.0 / 65535, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.slope) + " / " + std::to_string(c.intercept));
        const auto stored = recordLine(CalibLine{c.slope, c.intercept});
        // Has to stop the case on a mismatch: the block below reads the expected pair whenever a
        // result exists.
        ASSERT_EQ(stored.has_value(), c.stored.has_value());
        if (stored) {
            EXPECT_EQ(stored->slopeX16384, c.stored->first);
            EXPECT_EQ(stored->offsetUm, c.stored->second);
        }
    }
}

} // namespace
