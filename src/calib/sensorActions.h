#pragma once
// One-shot commands to the sensor: teach the object's present position as set
// point, reset the min/max hold of the outputs, store the automatic video
// threshold in RAM or EEPROM; and the teach and reset buttons that fire them.

#include "toolkit/controlEvents.h"

#include <cstdint>
#include <span>

// Each sends one header-only request and returns 0 on success, -1 on failure;
// the outcome stands in statusText and statusLine.
//
// On success the new set point from the reply goes into the parameter frame,
// NEDITTeach, NUMTeachValueMm and the teach cursor of the position bar.
int teachSetpoint();
int resetOutputs();
// The threshold percentage travels as the request's param.
int storeVideoThresholdRam(uint16_t threshold);
int storeVideoThresholdEeprom(uint16_t threshold);

int CC_ButtonTeach(QWidget *panel, QWidget *control, Event event);
int CC_ButtonReset(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> sensorActionCallbacks();
