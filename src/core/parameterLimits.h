#pragma once
// What the window's controls let a user send: the set point and the
// tolerances held inside the pixel range while they are edited, the
// evaluation window inside the hardware record's limits, and each ring field
// at one of its ring's items. The window's inputs correct an entry by these;
// the command line holds a parameter file inside them before it sends.
//
// The tolerances are checked against the set point the frame holds (last
// received, loaded, sent or taught), not against the one being typed.

#include "core/evalWindow.h"
#include "core/parameterFrame.h"
#include "core/ringItem.h"

#include <cstdint>
#include <optional>
#include <vector>

// 0 becomes 1, the pixel count itself is accepted, more becomes pixelCount - 1.
uint16_t limitTeachValue(int value, int pixelCount);
// Set point + upper tolerance may reach the pixel count; beyond, the tolerance
// becomes pixelCount - teachValue - 1, and never less than 0.
uint16_t limitUpperTolerance(int value, int teachValue, int pixelCount);
// The lower tolerance may reach the set point; beyond, it becomes
// teachValue - 1, and never less than 0.
uint16_t limitLowerTolerance(int value, int teachValue);

// The values one ring of the window offers for its field, in item order.
struct RingLimit {
    uint16_t ParameterFrame::*member = nullptr;
    std::vector<int> values;
};

// The window's rings for a model: the layout's own items, the model table's
// CCD-mode items where the model has them (none: the layout's), and its
// external-trigger and output-mode items.
std::vector<RingLimit> ringLimits(const std::optional<RingItems> &ccdModeItems,
                                  const RingItems &triggerModeItems,
                                  const RingItems &outputModeItems);

struct ControlLimits {
    int pixelCount = 0;
    EvalLimits evalWindow;
    std::vector<RingLimit> rings;
};

// The changes made to the frame the sensor `held`, as the window's controls
// would have taken them as entries: a ring field that is no item of its ring
// falls to the nearest item below it (below the first item, to the first);
// the set point, then the tolerances against the set point, and the two
// evaluation limits are corrected as their inputs correct an entry. A field
// left as the sensor held it goes back unchanged, as after GET and SEND.
void holdInsideControls(ParameterFrame &frame, const ParameterFrame &held,
                        const ControlLimits &limits);
