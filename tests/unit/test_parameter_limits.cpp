// The set point and the tolerances held inside the pixel range while edited.
#include "core/parameterLimits.h"

#include <gtest/gtest.h>

namespace
{

struct LimitCase {
    const char *name;
    int value;
    int teachValue;
    int pixelCount;
    int teach;
    int upper;
    int lower;
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParameterLimits : public testing::TestWithParam<LimitCase>
{
};

TEST_P(ParameterLimits, CorrectedAsWhileEditing)
{
    const LimitCase &c = GetParam();
    EXPECT_EQ(limitTeachValue(c.value, c.pixelCount), c.teach);
    EXPECT_EQ(limitUpperTolerance(c.value, c.teachValue, c.pixelCount), c.upper);
    EXPECT_EQ(limitLowerTolerance(c.value, c.teachValue), c.lower);
}

// Columns: entered value, the frame's set point, pixel count; then what the
// set point, the upper and the lower tolerance input make of the value.
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterLimits,
    testing::Values(LimitCase{"zero", 0, 1000, 2048, 1, 0, 0},
                    LimitCase{"sumEqualToPixelCount", 1048, 1000, 2048, 1048, 1048, 999},
                    LimitCase{"sumOneBeyond", 1049, 1000, 2048, 1049, 1047, 999},
                    LimitCase{"lowerOnTheSetPoint", 1000, 1000, 2048, 1000, 1000, 1000},
                    LimitCase{"lowerOneBeyond", 1001, 1000, 2048, 1001, 1001, 999},
                    LimitCase{"pixelCountItself", 2048, 1000, 2048, 2048, 1047, 999},
                    LimitCase{"beyondTheLine", 2049, 1000, 2048, 2047, 1047, 999},
                    LimitCase{"largestInput", 65535, 1000, 2048, 2047, 1047, 999},
                    // A set point of 0 or at the pixel count leaves no valid
                    // tolerance: the inputs stay at 0 instead of wrapping.
                    LimitCase{"setPointZero", 5, 0, 2048, 5, 5, 0},
                    LimitCase{"setPointAtPixelCount", 5, 2048, 2048, 5, 0, 5},
                    LimitCase{"setPointBeyondTheLine", 5, 3000, 2048, 5, 0, 5}),
    [](const auto &info) { return info.param.name; });

} // namespace
