#pragma once
// The sensor as the programs without a window see it (the command line's
// verbs and the monitor): the link opened, the sensor identified as at the
// window's start-up, the parameter frame moved. Every failure leaves the
// system's own text in statusText.

#include "link/linkChoice.h"
#include "link/linkTexts.h"

#include <QString>

#include <cstdint>
#include <optional>

// Opens the serial port or connects to the server of `choice`.
bool openChosenLink(const LinkChoice &choice);

// Echo, firmware line and family, hardware information with the model table,
// firmware version and the calibration record, in the window's order. Once
// identified, the model's name from the model table as the first line of its
// information box shows it between the dashes (empty for a model the table
// lacks); nothing when a step failed.
std::optional<QString> identifyConnectedSensor();

// The parameter frame from RAM or EEPROM into parameterFrame, corrected as the
// window corrects what it shows.
bool readParameterFrame(uint16_t target);
// parameterFrame into RAM or EEPROM.
bool writeParameterFrame(uint16_t target);
