#pragma once
// The two-object calibration of the calibration steps page: calibration mode
// on the sensor while the run loop shows an object's live pixel value, the
// accepted points of two objects of known diameter, the fitted line and its
// store in the sensor.

#include "link/com232.h"
#include "toolkit/controlEvents.h"

#include <cstdint>
#include <span>

// The order's param of the calibration command; any other mode stops.
enum CalibrationMode : uint16_t { CALIB_STOP = 0, CALIB_START = 1, CALIB_STORE = 2 };

// Order 12 with the mode's param; the store carries umSlopeX16384 and umOffset
// of the calibration record as they are now. The outcome also stands in
// statusText and statusLine.
LinkOutcome sendCalibrationCommand(uint16_t mode);

int CC_CheckStep1(QWidget *panel, QWidget *control, Event event);
int CC_CheckStep2(QWidget *panel, QWidget *control, Event event);
int CC_ButtonAcceptObject1(QWidget *panel, QWidget *control, Event event);
int CC_ButtonAcceptObject2(QWidget *panel, QWidget *control, Event event);
int CC_ButtonDoFit(QWidget *panel, QWidget *control, Event event);
int CC_ButtonSaveCalValues(QWidget *panel, QWidget *control, Event event);
int CC_CBTNDiscardCalib(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> twoObjectCalibrationCallbacks();
