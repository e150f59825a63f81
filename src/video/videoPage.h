#pragma once
// The controls of the video page: light source, CCD and hardware modes, the
// video filter and the IN0 mode edit the parameter frame for the next SEND;
// the threshold group previews a new video threshold in the video graph and
// stores it in the sensor at once.

#include "toolkit/controlEvents.h"

#include <cstdint>
#include <span>

int CC_DROPopMode(QWidget *panel, QWidget *control, Event event);
int CC_DROPhardware(QWidget *panel, QWidget *control, Event event);
int CC_SLIDEVideoThreshold(QWidget *panel, QWidget *control, Event event);
int CC_DROPvthdmode(QWidget *panel, QWidget *control, Event event);
int CC_CBTNSaveThreshold(QWidget *panel, QWidget *control, Event event);
// The controls that only show their help box.
int CC_VideoPageHelp(QWidget *panel, QWidget *control, Event event);
inline constexpr Callback CC_SLIDEpower = CC_VideoPageHelp;
inline constexpr Callback CC_DROP_FilterType = CC_VideoPageHelp;
inline constexpr Callback CC_DROP_TrigMode = CC_VideoPageHelp;
inline constexpr Callback CC_BINSWTarget = CC_VideoPageHelp;

std::span<const CallbackEntry> videoPageCallbacks();

// What the page's modes change on the other pages. The tolerance inputs of
// paraPage, dimmed in the hardware modes that set the tolerances:
void showToleranceInputs(int hardwareMode);
// Line 3 of modelInfoBox on calibPage: the resolution of this CCD operation mode.
void showResolutionLine(uint16_t ccdOperationMode);

// The readout beside the threshold slider: its percentage and what that gives
// in counts. The slider follows the user's hand and, silently, the frame; the
// code that moves it silently, or changes the mode or the model, calls this.
void showThresholdReadout();
// Keeps the readout on the slider's position while it is dragged and on its
// value after every change by the user.
void installThresholdReadout();
