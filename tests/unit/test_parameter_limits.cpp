// The set point and the tolerances held inside the pixel range while edited.
#include "core/parameterLimits.h"

#include <gtest/gtest.h>

#include <string>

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

// A 2048-pixel model with evaluation limits 1 and 2048, two CCD modes, six
// trigger modes and three outputs.
ControlLimits threeOutputModel()
{
    const RingItems ccd{{"LOW", 0}, {"HIGH", 1}};
    RingItems trigger;
    for (int v = 0; v <= 5; ++v)
        trigger.push_back({QString::number(v), v});
    const RingItems outputs{{"a", 0}, {"b", 1}, {"c", 2}};
    return {2048, {1, 2048}, ringLimits(ccd, trigger, outputs)};
}

// Each change from the frame the sensor held is taken as the window's
// control would take it as an entry; what is left as held goes back as held.
TEST(HoldInsideControls, TakesEachChangeAsTheWindowsControlWould)
{
    struct Case {
        const char *name;
        uint16_t ParameterFrame::*member;
        uint16_t entered;
        uint16_t sent;
    };
    using PF = ParameterFrame;
    const Case cases[] = {
        {"zoomBeyondTheLastItem", &PF::analogZoomMode, 999, 3},
        {"ccdModeBeyondTheModel", &PF::ccdOperationMode, 9, 1},
        {"outModeOfTwoOutputs", &PF::digitalOutMode, 3, 2},
        {"averageBetweenItems", &PF::average, 3, 2},
        {"averageBelowTheFirst", &PF::average, 0, 1},
        {"averageOnAnItem", &PF::average, 128, 128},
        {"filterBetweenItems", &PF::filterType, 5, 4},
        {"evalModeBeyond", &PF::evalMode, 4, 3},
        {"teachBeyondTheLine", &PF::teachValue, 65535, 2047},
        {"teachZero", &PF::teachValue, 0, 1},
        // The tolerances against the held set point of 1000.
        {"upperBeyondTheLine", &PF::upperTolerance, 1049, 1047},
        {"lowerBeyondTheSetPoint", &PF::lowerTolerance, 1001, 999},
        {"evalBeginBelowTheLimit", &PF::evalBegin, 0, 1},
        {"evalBeginBeyondTheLimit", &PF::evalBegin, 3000, 2047},
        {"evalEndBeyondTheLimit", &PF::evalEnd, 3000, 2048},
        {"evalEndBelowTheLimit", &PF::evalEnd, 0, 2},
    };
    ParameterFrame held;
    held.teachValue = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParameterFrame frame = held;
        frame.*c.member = c.entered;
        holdInsideControls(frame, held, threeOutputModel());
        ParameterFrame expected = held;
        expected.*c.member = c.sent;
        EXPECT_EQ(packParameterFrame(frame), packParameterFrame(expected));
    }
}

TEST(HoldInsideControls, ATeachChangeTakesTheTolerancesChangedWithItAgainstTheNewSetPoint)
{
    ParameterFrame held;
    held.teachValue = 1000;
    held.upperTolerance = 900;
    held.lowerTolerance = 900;
    ParameterFrame frame = held;
    frame.teachValue = 2000;
    frame.upperTolerance = 100;
    holdInsideControls(frame, held, threeOutputModel());
    EXPECT_EQ(frame.teachValue, 2000);
    EXPECT_EQ(frame.upperTolerance, 47);
    // Unchanged: as the window, which checks a tolerance only when it is entered.
    EXPECT_EQ(frame.lowerTolerance, 900);
}

// What the sensor held, even off the window's items, goes back unchanged.
TEST(HoldInsideControls, LeavesWhatTheSensorHeld)
{
    ParameterFrame held;
    held.ccdOperationMode = 7;
    held.analogZoomMode = 999;
    held.teachValue = 4000;
    ParameterFrame frame = held;
    holdInsideControls(frame, held, threeOutputModel());
    EXPECT_EQ(packParameterFrame(frame), packParameterFrame(held));
}

} // namespace
