// Corrections of the evaluation-window inputs against the hardware record's limits.
#include "core/evalWindow.h"

#include <gtest/gtest.h>

namespace
{

constexpr EvalLimits kStart{1, 6144};   // before any sensor is identified
constexpr EvalLimits kNarrow{16, 2032}; // a record that reserves the ends of a 2048 line

// In all rows of both tables, corrected is true exactly when the shown value differs from the
// entered one.
struct Case {
    const char *name;
    EvalLimits limits;
    uint16_t entered;
    uint16_t shown;
    bool corrected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class EvalBegin : public ::testing::TestWithParam<Case>
{
};

// A begin that is too large goes to one below the upper limit, although the limit itself is
// accepted: 6144 stays, 6145 becomes 6143.
TEST_P(EvalBegin, IsCorrectedIntoTheLimits)
{
    const Case &c = GetParam();
    const EvalCorrection result = correctEvalBegin(c.entered, c.limits);
    EXPECT_EQ(result.value, c.shown);
    EXPECT_EQ(result.corrected, c.corrected);
}

// The order of the steps decides the crossed limits: 10 rises to 100, which is above 50 and so
// falls to 49. With an upper limit of 0, one short would be -1; the value is held at 0, as an
// unsigned field would otherwise show 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvalBegin,
    ::testing::Values(Case{"zeroRisesToLower", kStart, 0, 1, true},
                      Case{"lowerStays", kStart, 1, 1, false},
                      Case{"upperItselfStays", kStart, 6144, 6144, false},
                      Case{"aboveUpperStopsOneShort", kStart, 6145, 6143, true},
                      Case{"farAboveUpperStopsOneShort", kStart, 65535, 6143, true},
                      Case{"belowRecordLowerRises", kNarrow, 15, 16, true},
                      Case{"insideRecordStays", kNarrow, 700, 700, false},
                      Case{"aboveRecordUpperStopsOneShort", kNarrow, 2048, 2031, true},
                      // Lower above upper: raised first, then pulled below the upper limit.
                      Case{"crossedLimits", EvalLimits{100, 50}, 10, 49, true},
                      Case{"upperZeroKeepsTheFieldUnsigned", EvalLimits{0, 0}, 5, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

class EvalEnd : public ::testing::TestWithParam<Case>
{
};

// The mirror image of the begin: too large an end falls to the upper limit itself, too small a one
// goes one beyond the lower limit. With lower limit 16, an entry of 3 becomes 17.
TEST_P(EvalEnd, IsCorrectedIntoTheLimits)
{
    const Case &c = GetParam();
    const EvalCorrection result = correctEvalEnd(c.entered, c.limits);
    EXPECT_EQ(result.value, c.shown);
    EXPECT_EQ(result.corrected, c.corrected);
}

// Here the upper limit is applied first: 70 falls to 50, which is below 100 and so goes to 101.
// With both limits at -1, 100 falls to -1, which is not below the lower limit, and is then held at
// 0. Swapping the two steps would change the crossed row.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvalEnd,
    ::testing::Values(Case{"aboveUpperFallsToUpper", kStart, 6145, 6144, true},
                      Case{"farAboveUpperFallsToUpper", kStart, 65535, 6144, true},
                      Case{"upperStays", kStart, 6144, 6144, false},
                      Case{"zeroGoesOneBeyondLower", kStart, 0, 2, true},
                      Case{"lowerItselfStays", kStart, 1, 1, false},
                      Case{"belowRecordLowerGoesOneBeyond", kNarrow, 3, 17, true},
                      Case{"insideRecordStays", kNarrow, 1500, 1500, false},
                      Case{"aboveRecordUpperFalls", kNarrow, 2040, 2032, true},
                      // Lower above upper: lowered first, then pushed beyond the lower limit.
                      Case{"crossedLimits", EvalLimits{100, 50}, 70, 101, true},
                      // A record of 0xFF bytes reads as limits of -1.
                      Case{"negativeLimitsKeepTheFieldUnsigned", EvalLimits{-1, -1}, 100, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
