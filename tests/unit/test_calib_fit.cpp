// The calibration line from one or two reference objects.
#include "core/calibrationFit.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

// The pair gives slope (21960 - 7960) / (662 - 241) = 14000 / 421, about 33.254 µm per pixel, and
// intercept 7960 - 241 * 33.254..., about -54.25 µm. The twoObjects row below expects these
// numbers.
constexpr CalibPoint kObject1{241, 7960};
constexpr CalibPoint kObject2{662, 21960};
constexpr CalibPoints kStored{kObject1, kObject2};
constexpr CalibPoint kOrigin{0, 0};

struct PointsCase {
    const char *name;
    bool object1Accepted;
    bool object2Accepted;
    CalibPoint first;
    CalibPoint second;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PointsCase; a failure then prints the row's name rather than its raw bytes.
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
    const CalibPoints points = fitPoints(kStored, c.object1Accepted, c.object2Accepted);
    EXPECT_EQ(points[0].pixels, c.first.pixels);
    EXPECT_EQ(points[0].um, c.first.um);
    EXPECT_EQ(points[1].pixels, c.second.pixels);
    EXPECT_EQ(points[1].um, c.second.um);
}

// A lone accepted object always moves to the second place, with the origin first. With neither
// accepted the result is the same as for object 1 alone, so two distinct points still come out.
INSTANTIATE_TEST_SUITE_P(Accepted, FitPointsTable,
                         ::testing::Values(PointsCase{"both", true, true, kObject1, kObject2},
                                           PointsCase{"object1", true, false, kOrigin, kObject1},
                                           PointsCase{"object2", false, true, kOrigin, kObject2},
                                           PointsCase{"none", false, false, kOrigin, kObject1}),
                         [](const auto &info) { return std::string(info.param.name); });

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
    // Stops the test here when there is no line, because the checks below dereference the
    // optional.
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->slope, c.slope, 1e-9);
    EXPECT_NEAR(line->intercept, c.intercept, 1e-6);
    EXPECT_EQ(offsetToWholeUm(line->intercept), c.offset);
}

// The falling row has slope (4000 - 5000) / (200 - 100) = -10 and intercept 5000 + 10 * 100 =
// 6000, so neither sign is assumed.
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

TEST(FitLine, GivesNoLineForTwoEqualPixelValues)
{
    // Equal pixel values make the slope's divisor zero, whether the µm values differ or the points
    // coincide.
    EXPECT_FALSE(fitLine({CalibPoint{241, 7960}, CalibPoint{241, 21960}}).has_value());
    EXPECT_FALSE(fitLine({kOrigin, kOrigin}).has_value());
}

TEST(OffsetToWholeUm, RoundsHalvesAwayFromZeroAndClampsToTheField)
{
    constexpr double kMaxField = std::numeric_limits<int32_t>::max();
    constexpr double kMinField = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(offsetToWholeUm(-54.49), -54);
    // Together with 54.5 this pins the tie rule: rounding halves to even would give -54 and 54,
    // rounding them up would give -54 here.
    EXPECT_EQ(offsetToWholeUm(-54.5), -55);
    EXPECT_EQ(offsetToWholeUm(54.5), 55);
    EXPECT_EQ(offsetToWholeUm(0.49), 0);
    // 1e12 lies far outside int32_t, where a bare cast from double is undefined, so the limit has
    // to be applied before converting.
    EXPECT_EQ(offsetToWholeUm(1e12), static_cast<int32_t>(kMaxField));
    EXPECT_EQ(offsetToWholeUm(-1e12), static_cast<int32_t>(kMinField));
}

} // namespace
