/*
 * Converts the configuration record to and from its byte form and forces received values into
 * range. Packing and unpacking walk the same field table, so a row's place alone decides its byte
 * offset. The corrections do not use that table: they name fields directly, and a new field needs
 * its own line there.
 */
#include "core/parameterFrame.h"

#include "codec/frameCodec.h"

namespace
{

using PF = ParameterFrame;

// Row order is the byte layout: ccdOperationMode at index 12 occupies bytes 24 and 25. Swapping
// rows still compiles but changes the frame, and a missing row would leave a null member pointer
// at the end.
constexpr std::array<ParameterField, kParameterFieldCount> kFields{{
    {&PF::power, "Power", nullptr, "SLIDEpower"},
    {&PF::powerMode, "Power-Mode", nullptr, nullptr},
    {&PF::polarity, "Polarity", nullptr, "DROPpolarity"},
    {&PF::evalMode, "Eval-Mode", nullptr, "DROPevalmode"},
    {&PF::evalBegin, "Eval-Begin", nullptr, "NEDITEdgeLeft"},
    {&PF::evalEnd, "Eval-End", nullptr, "NEDITEdgeRight"},
    {&PF::teachValue, "Teach-Value", nullptr, "NEDITTeach"},
    {&PF::upperTolerance, "Upper-Tolerance", nullptr, "NEDITToleranceUP"},
    {&PF::lowerTolerance, "Lower-Tolerance", nullptr, "NEDITToleranceLO"},
    {&PF::average, "Average", nullptr, "DROPaverage"},
    {&PF::extTriggerMode, "Ext.Trigger-Mode", nullptr, "DROP_TrigMode"},
    {&PF::analogOutMode, "Analog-Out-Mode", nullptr, "DROPanaMode"},
    {&PF::ccdOperationMode, "CCD-Operation-Mode", "CCD-OP-Mode", "DROPopMode"},
    {&PF::hardwareMode, "Hardware-Mode", nullptr, "DROPhardware"},
    {&PF::videoThdMode, "Video-Thd-Mode", nullptr, "DROPvthdmode"},
    {&PF::videoThdFix, "Video-Thd-Fix", nullptr, nullptr},
    {&PF::videoThdAuto, "Video-Thd-Auto", nullptr, nullptr},
    {&PF::rs232Mode, "RS-232-Mode", nullptr, "DROPrs232mode"},
    {&PF::rs232Baudrate, "RS-232-Baudrate", nullptr, "DROPBaudRate"},
    {&PF::filterType, "Filter-Type", nullptr, "DROP_FilterType"},
    {&PF::analogZoomMode, "Analog-Zoom-Mode", nullptr, "DROPzoomMode"},
    {&PF::intTriggerMode, "Int.Trigger-Mode", nullptr, "DROPintrgMode"},
    {&PF::triggerPixel, "Trigger-Pixel", nullptr, "NUMtrgPix"},
    {&PF::digitalOutMode, "Digital-Out-Mode", nullptr, "DROPoutmode"},
    {&PF::para24, "Para24", nullptr, nullptr},
    {&PF::para25, "Para25", nullptr, nullptr},
    {&PF::para26, "Para26", nullptr, nullptr},
}};

// The replacement is separate from the limit because an excessive value may fall back to a default
// instead of the nearest bound: power 1200 becomes 500, not 1000.
void capAbove(uint16_t &v, uint16_t limit, uint16_t replacement)
{
    if (v > limit)
        v = replacement;
}

void raiseBelow(uint16_t &v, uint16_t limit, uint16_t replacement)
{
    if (v < limit)
        v = replacement;
}

} // namespace

std::span<const ParameterField, kParameterFieldCount> parameterFields()
{
    // The span refers to a table with static lifetime, so callers may keep it.
    return kFields;
}

std::array<uint8_t, 54> packParameterFrame(const ParameterFrame &frame)
{
    std::array<uint8_t, 54> bytes{};
    for (std::size_t i = 0; i < kFields.size(); ++i)
        frame::putU16(bytes, 2 * i, frame.*kFields[i].member);
    return bytes;
}

ParameterFrame unpackParameterFrame(std::span<const uint8_t> bytes)
{
    ParameterFrame frame;
    // A field is read only if both its bytes are present; otherwise it becomes 0, not the struct's
    // default. With 53 bytes the last field, at offset 52, is 0.
    for (std::size_t i = 0; i < kFields.size(); ++i)
        frame.*kFields[i].member = 2 * i + 1 < bytes.size() ? frame::getU16(bytes, 2 * i) : 0;
    return frame;
}

void correctParameterFrame(ParameterFrame &f, int16_t pixelCount)
{
    // Comparisons with the pixel count are unsigned against its 16-bit value.
    const auto n = static_cast<uint16_t>(pixelCount);
    capAbove(f.power, 1000, 500);
    capAbove(f.analogOutMode, 7, 0);
    capAbove(f.polarity, 1, 1);
    capAbove(f.evalMode, 3, 4);
    // Capping comes before raising, so a pixel count of 0 first gives 0 and then 1.
    capAbove(f.upperTolerance, n, n);
    raiseBelow(f.upperTolerance, 1, 1);
    raiseBelow(f.lowerTolerance, 1, 1);
    capAbove(f.videoThdMode, 1, 0);
    // A start beyond the line returns to the first pixel, whereas an end beyond it is pulled to
    // the last.
    capAbove(f.evalBegin, n, 1);
    capAbove(f.evalEnd, n, n);
    // Runs after the cap, so it also catches a 0 that a pixel count of 0 has just produced.
    if (f.evalEnd == 0)
        f.evalEnd = 256;
    capAbove(f.extTriggerMode, 5, 0);
    capAbove(f.hardwareMode, 3, 3);
    capAbove(f.average, 256, 256);
    capAbove(f.powerMode, 1, 1);
    capAbove(f.rs232Mode, 4, 0);
    capAbove(f.rs232Baudrate, 4, 1);
    capAbove(f.filterType, 64, 2);
    // Both video thresholds are held within 10 to 950: 5 becomes 10 and 2000 becomes 950.
    capAbove(f.videoThdFix, 950, 950);
    raiseBelow(f.videoThdFix, 10, 10);
    capAbove(f.videoThdAuto, 950, 950);
    raiseBelow(f.videoThdAuto, 10, 10);
    capAbove(f.intTriggerMode, 2, 0);
    capAbove(f.triggerPixel, n, n);
    capAbove(f.digitalOutMode, 3, 0);
}
