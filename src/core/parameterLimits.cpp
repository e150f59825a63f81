/*
 * Corrects single values and whole frames to fit the pixel range, the evaluation window and the
 * item lists of the ring controls. ringLimits joins the fixed layout lists with three that depend
 * on the model, and holdInsideControls applies such lists to the fields that differ from the held
 * frame. The set point is corrected before the tolerances, whose limits are computed from it.
 */
#include "core/parameterLimits.h"

#include <algorithm>

namespace
{

// A set point of 0 or beyond the line (possible after a GET) leaves no valid
// tolerance by the formulas; the result is kept at 0 instead of wrapping.
uint16_t notBelowZero(int value)
{
    return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}

using PF = ParameterFrame;

// The rings whose items come with the window's layout.
const std::vector<RingLimit> &layoutRings()
{
    // Built once and shared; ringLimits appends to a copy, so this list stays unchanged.
    static const std::vector<RingLimit> rings{
        {&PF::evalMode, {0, 1, 2, 3}},
        {&PF::polarity, {0, 1}},
        {&PF::average, {1, 2, 4, 8, 16, 32, 64, 128, 256}},
        {&PF::intTriggerMode, {0, 1, 2}},
        {&PF::analogOutMode, {0, 1, 2, 3, 4, 5, 6, 7}},
        {&PF::analogZoomMode, {0, 1, 2, 3}},
        {&PF::hardwareMode, {0, 1, 2, 3}},
        {&PF::videoThdMode, {0, 1}},
        {&PF::filterType, {0, 2, 4, 8, 16, 32, 64}},
        {&PF::rs232Mode, {0, 1, 2, 3}},
        {&PF::rs232Baudrate, {0, 1, 2, 3, 4}},
    };
    return rings;
}

// The CCD-mode ring of the layout, for models without items of their own.
const std::vector<int> kLayoutCcdModes{0, 1};

std::vector<int> valuesOf(const RingItems &items)
{
    std::vector<int> values;
    values.reserve(items.size());
    for (const RingItem &item : items)
        values.push_back(item.value);
    return values;
}

uint16_t nearestItemBelow(uint16_t value, const std::vector<int> &items)
{
    // With no items there is nothing to fall to, so the value passes unchanged.
    if (items.empty() || std::find(items.begin(), items.end(), value) != items.end())
        return value;
    // Starting at the smallest item covers values below the whole list, and the items need not be
    // sorted. For 20 in the filterType list, below climbs from 0 to 16 and stops there, as 32 is
    // not less than 20.
    int below = *std::min_element(items.begin(), items.end());
    for (int item : items)
        if (item < value && item > below)
            below = item;
    return static_cast<uint16_t>(below);
}

} // namespace

uint16_t limitTeachValue(int value, int pixelCount)
{
    // With 1024 pixels, 1024 stays and 1025 becomes 1023.
    if (value > pixelCount)
        value = pixelCount - 1;
    return notBelowZero(std::max(value, 1));
}

uint16_t limitUpperTolerance(int value, int teachValue, int pixelCount)
{
    // With set point 1000 and 1024 pixels, a tolerance of 100 becomes 23. At set point 1024 the
    // formula gives -1, which notBelowZero turns into 0.
    if (teachValue + value > pixelCount)
        value = pixelCount - teachValue - 1;
    return notBelowZero(value);
}

uint16_t limitLowerTolerance(int value, int teachValue)
{
    if (value > teachValue)
        value = teachValue - 1;
    return notBelowZero(value);
}

std::vector<RingLimit> ringLimits(const std::optional<RingItems> &ccdModeItems,
                                  const RingItems &triggerModeItems,
                                  const RingItems &outputModeItems)
{
    std::vector<RingLimit> rings = layoutRings();
    // Only an absent optional selects the layout's modes; a present but empty list stays empty and
    // then restricts nothing.
    rings.push_back(
        {&PF::ccdOperationMode, ccdModeItems ? valuesOf(*ccdModeItems) : kLayoutCcdModes});
    rings.push_back({&PF::extTriggerMode, valuesOf(triggerModeItems)});
    rings.push_back({&PF::digitalOutMode, valuesOf(outputModeItems)});
    return rings;
}

void holdInsideControls(ParameterFrame &frame, const ParameterFrame &held,
                        const ControlLimits &limits)
{
    const auto changed = [&](uint16_t ParameterFrame::*member) {
        return frame.*member != held.*member;
    };
    for (const RingLimit &ring : limits.rings)
        if (changed(ring.member))
            frame.*ring.member = nearestItemBelow(frame.*ring.member, ring.values);
    if (changed(&PF::teachValue))
        frame.teachValue = limitTeachValue(frame.teachValue, limits.pixelCount);
    // frame.teachValue is already corrected here: with 1024 pixels, a changed set point of 2000
    // has become 1023, so a changed tolerance of 10 ends at 0.
    if (changed(&PF::upperTolerance))
        frame.upperTolerance =
            limitUpperTolerance(frame.upperTolerance, frame.teachValue, limits.pixelCount);
    if (changed(&PF::lowerTolerance))
        frame.lowerTolerance = limitLowerTolerance(frame.lowerTolerance, frame.teachValue);
    // Begin and end are each corrected against limits.evalWindow alone, not against each other.
    if (changed(&PF::evalBegin))
        frame.evalBegin = correctEvalBegin(frame.evalBegin, limits.evalWindow).value;
    if (changed(&PF::evalEnd))
        frame.evalEnd = correctEvalEnd(frame.evalEnd, limits.evalWindow).value;
}
