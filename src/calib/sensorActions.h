#pragma once
// One-shot commands to the sensor: teach the object's present position as set
// point, reset the min/max hold of the outputs, store the automatic video
// threshold in RAM or EEPROM; and the teach and reset buttons that fire them.

#include "link/com232.h"
#include "toolkit/controlEvents.h"

#include <cstdint>
#include <span>

// Each sends one header-only request and gives the exchange's outcome, which
// also stands in statusText and statusLine.
//
// On success the new set point from the reply goes into the parameter frame,
// NEDITTeach, NUMTeachValueMm and the teach cursor of the position bar.
LinkOutcome teachSetpoint();
LinkOutcome resetOutputs();
// The threshold percentage travels as the request's param.
LinkOutcome storeVideoThresholdRam(uint16_t threshold);
LinkOutcome storeVideoThresholdEeprom(uint16_t threshold);

int CC_ButtonTeach(QWidget *panel, QWidget *control, Event event);
int CC_ButtonReset(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> sensorActionCallbacks();
