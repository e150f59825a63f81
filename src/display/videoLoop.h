#pragma once
// VIDEO mode: each cycle a data record and the CCD's intensity profile, drawn
// with the threshold the sensor finds the edges against, until STOP, a link
// failure, a calibration stop or the closing of the window.

#include "toolkit/controlEvents.h"

#include <span>

// The video loop; returns once it has ended and stopTransfer has run. Its
// cycles run on the link's events, so a dialog opened meanwhile holds none back.
void videoLoop();

int CC_BTNVideo(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> videoLoopCallbacks();
