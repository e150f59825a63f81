#pragma once
// RUN mode: one data record after another, shown in the displays and rolled
// into the roll graph, until STOP, a link failure, a calibration stop or the
// closing of the window.

#include "link/com232.h"
#include "toolkit/controlEvents.h"

#include <span>

// The run loop; returns once it has ended and stopTransfer has run. Its cycles
// run on the link's events, so a dialog opened meanwhile holds none back.
void runLoop();

int CC_BTNRun(QWidget *panel, QWidget *control, Event event);
int CC_BTNStop(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> runLoopCallbacks();
