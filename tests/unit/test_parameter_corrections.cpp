// The corrections a frame from the sensor or a file gets before it is shown.
#include "core/parameterFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The line length every case is checked against except the longest-line test. It is constexpr so
// that kPixels and kPixels + 1 can initialise a uint16_t in braces without counting as narrowing.
constexpr int16_t kPixels = 2048;

using Member = uint16_t ParameterFrame::*;

// Finds the field's key by comparing member pointers along the field table. It serves only the
// failure messages, so a member missing from the table gives "?" instead of an error.
const char *keyOf(Member member)
{
    for (const ParameterField &field : parameterFields())
        if (field.member == member)
            return field.iniKeyWritten;
    return "?";
}

// A value put into one field and what the correction must make of it. Some fields are clamped to
// the nearest limit, as evalEnd from 2049 to 2048; others get a fixed replacement, as power from
// 1001 to 500 or evalBegin from 2049 to 1. A row that keeps 65535 marks a field without an upper
// limit.
struct Correction {
    Member field;
    uint16_t received;
    uint16_t shown;
};

// Each field at and beyond the edges of its range, against a 2048-pixel line.
const std::vector<Correction> kCorrections{
    {&ParameterFrame::power, 1000, 1000},
    {&ParameterFrame::power, 1001, 500},
    {&ParameterFrame::powerMode, 1, 1},
    {&ParameterFrame::powerMode, 2, 1},
    {&ParameterFrame::polarity, 0, 0},
    {&ParameterFrame::polarity, 2, 1},
    {&ParameterFrame::evalMode, 3, 3},
    {&ParameterFrame::evalMode, 4, 4},
    {&ParameterFrame::evalMode, 9, 4},
    {&ParameterFrame::evalMode, 65535, 4},
    {&ParameterFrame::evalBegin, kPixels, kPixels},
    {&ParameterFrame::evalBegin, kPixels + 1, 1},
    {&ParameterFrame::evalBegin, 0, 0},
    {&ParameterFrame::evalEnd, kPixels, kPixels},
    {&ParameterFrame::evalEnd, kPixels + 1, kPixels},
    {&ParameterFrame::evalEnd, 0, 256},
    {&ParameterFrame::teachValue, 65535, 65535},
    {&ParameterFrame::upperTolerance, kPixels, kPixels},
    {&ParameterFrame::upperTolerance, 65535, kPixels},
    {&ParameterFrame::upperTolerance, 0, 1},
    {&ParameterFrame::lowerTolerance, 0, 1},
    {&ParameterFrame::lowerTolerance, 60000, 60000},
    {&ParameterFrame::average, 256, 256},
    {&ParameterFrame::average, 257, 256},
    {&ParameterFrame::extTriggerMode, 5, 5},
    {&ParameterFrame::extTriggerMode, 6, 0},
    {&ParameterFrame::analogOutMode, 7, 7},
    {&ParameterFrame::analogOutMode, 8, 0},
    {&ParameterFrame::ccdOperationMode, 65535, 65535},
    {&ParameterFrame::hardwareMode, 3, 3},
    {&ParameterFrame::hardwareMode, 4, 3},
    {&ParameterFrame::videoThdMode, 1, 1},
    {&ParameterFrame::videoThdMode, 2, 0},
    {&ParameterFrame::videoThdFix, 950, 950},
    {&ParameterFrame::videoThdFix, 951, 950},
    {&ParameterFrame::videoThdFix, 9, 10},
    {&ParameterFrame::videoThdAuto, 10, 10},
    {&ParameterFrame::videoThdAuto, 951, 950},
    {&ParameterFrame::videoThdAuto, 0, 10},
    {&ParameterFrame::rs232Mode, 4, 4},
    {&ParameterFrame::rs232Mode, 5, 0},
    {&ParameterFrame::rs232Baudrate, 4, 4},
    {&ParameterFrame::rs232Baudrate, 5, 1},
    {&ParameterFrame::filterType, 64, 64},
    {&ParameterFrame::filterType, 65, 2},
    {&ParameterFrame::analogZoomMode, 65535, 65535},
    {&ParameterFrame::intTriggerMode, 2, 2},
    {&ParameterFrame::intTriggerMode, 3, 0},
    {&ParameterFrame::triggerPixel, kPixels, kPixels},
    {&ParameterFrame::triggerPixel, kPixels + 1, kPixels},
    {&ParameterFrame::digitalOutMode, 3, 3},
    {&ParameterFrame::digitalOutMode, 4, 0},
    {&ParameterFrame::para24, 65535, 65535},
    {&ParameterFrame::para25, 65535, 65535},
    {&ParameterFrame::para26, 65535, 65535},
};

} // namespace

// Each row changes a single field of a default frame. The test thus also requires every default
// value to pass the correction unchanged on a 2048-pixel line.
TEST(ParameterCorrections, EachFieldIsBroughtIntoRangeAndTheOthersStayAsTheyWere)
{
    for (const Correction &c : kCorrections) {
        ParameterFrame frame;
        frame.*c.field = c.received;
        // Copied after the received value is set and before the correction, so it holds what each
        // of the other fields must still contain.
        const ParameterFrame untouched = frame;
        correctParameterFrame(frame, kPixels);
        for (const ParameterField &field : parameterFields()) {
            // The row's own field is compared with the corrected value and the rest with the copy,
            // so a correction that spills into a neighbouring field is caught.
            const uint16_t expected = field.member == c.field ? c.shown : untouched.*field.member;
            EXPECT_EQ(frame.*field.member, expected) << keyOf(c.field) << " received " << c.received
                                                     << ", checking " << field.iniKeyWritten;
        }
    }
}

TEST(ParameterCorrections, AShortReplyReadsAsZerosWhichBecomeTheSmallestUsableValues)
{
    // Only power, powerMode, polarity and evalMode arrived; the rest of the
    // cleared receive buffer reads as 0.
    const std::array<uint8_t, 54> full = packParameterFrame(ParameterFrame{});
    // Eight bytes hold the first four 16-bit fields. unpackParameterFrame accepts the short span
    // and leaves the fields it does not cover at 0.
    ParameterFrame frame = unpackParameterFrame(std::span(full).first(8));
    correctParameterFrame(frame, kPixels);

    // Power and evalMode arrived and keep their default values. Of the zeros below, evalBegin,
    // teachValue and hardwareMode are valid as they are, while the others are raised to a usable
    // minimum, such as evalEnd to 256 and the tolerances to 1.
    EXPECT_EQ(frame.power, 500);
    EXPECT_EQ(frame.evalMode, 1);
    EXPECT_EQ(frame.evalBegin, 0);
    EXPECT_EQ(frame.evalEnd, 256);
    EXPECT_EQ(frame.upperTolerance, 1);
    EXPECT_EQ(frame.lowerTolerance, 1);
    EXPECT_EQ(frame.videoThdFix, 10);
    EXPECT_EQ(frame.videoThdAuto, 10);
    EXPECT_EQ(frame.teachValue, 0);
    EXPECT_EQ(frame.hardwareMode, 0);
}

TEST(ParameterCorrections, EveryFieldAtItsMaximumGivesTheDocumentedReplacements)
{
    ParameterFrame frame;
    for (const ParameterField &field : parameterFields())
        frame.*field.member = 65535;
    correctParameterFrame(frame, kPixels);

    // Starts from 65535 everywhere as well, so a field not assigned below, such as teachValue,
    // lowerTolerance or para24, is required to come through unchanged.
    ParameterFrame expected;
    for (const ParameterField &field : parameterFields())
        expected.*field.member = 65535;
    expected.power = 500;
    expected.powerMode = 1;
    expected.polarity = 1;
    expected.evalMode = 4;
    // A window start beyond the line goes back to 1, whereas its end is clamped to the last pixel.
    // Clamping both would leave an empty window.
    expected.evalBegin = 1;
    expected.evalEnd = kPixels;
    expected.upperTolerance = kPixels;
    expected.average = 256;
    expected.extTriggerMode = 0;
    expected.analogOutMode = 0;
    expected.hardwareMode = 3;
    expected.videoThdMode = 0;
    expected.videoThdFix = 950;
    expected.videoThdAuto = 950;
    expected.rs232Mode = 0;
    expected.rs232Baudrate = 1;
    expected.filterType = 2;
    expected.intTriggerMode = 0;
    expected.triggerPixel = kPixels;
    expected.digitalOutMode = 0;
    // Comparing the packed bytes covers all transmitted fields in one check.
    EXPECT_EQ(packParameterFrame(frame), packParameterFrame(expected));
}

// 40000 does not fit a signed 16-bit number and would read as -25536, which a signed comparison
// would take as below the limit of 16384. Expecting the limit shows that the fields are compared
// as unsigned values.
TEST(ParameterCorrections, TheLargestLineBoundsTheWindowAsAnUnsignedCount)
{
    constexpr int16_t kLongestLine = 16384;
    ParameterFrame frame;
    // One past the limit is replaced by 1, while upperTolerance, set exactly to the limit, is
    // kept.
    frame.evalBegin = kLongestLine + 1;
    frame.evalEnd = 40000;
    frame.upperTolerance = kLongestLine;
    frame.triggerPixel = 40000;
    correctParameterFrame(frame, kLongestLine);
    EXPECT_EQ(frame.evalBegin, 1);
    EXPECT_EQ(frame.evalEnd, kLongestLine);
    EXPECT_EQ(frame.upperTolerance, kLongestLine);
    EXPECT_EQ(frame.triggerPixel, kLongestLine);
}
