#pragma once
// Moving the parameter frame between the controls, the sensor's RAM or
// EEPROM, and a parameter file loaded just before.

#include "link/com232.h"

#include <cstdint>

// Controls into parameterFrame; the flat threshold curve follows videoThdFix.
void collectParameters();

// Every field of parameterFrame into its control, as it stands.
void showFrameFields();

// parameterFrame corrected into range and written to every control, with the
// calibration displays, the dependent enables and visibilities, the
// millimetre displays, the video graph and the position bar.
void showParameters();

// Target RAM or EEPROM: fetch the frame from the sensor; FILE: take the frame
// loadParameterFile has just filled. Then show it. The outcome of the frame's
// exchange, also in statusText and the status line; a failed fetch changes nothing.
LinkOutcome getParameterFrame(uint16_t target);

// Send parameterFrame to the sensor's EEPROM (target EEPROM) or RAM (any other
// target). The outcome, also in statusText and the status line.
LinkOutcome sendParameterFrame(uint16_t target);
