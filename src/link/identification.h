#pragma once
// The exchanges that identify a connected sensor. They talk to the sensor and
// fill the records; what the window makes of the answers is decided elsewhere.

#include "link/modelTable.h"

#include <optional>

// ORDER_ECHO. 1 = the line works; reports in the status line and the connection log.
int echoCheck();

// ORDER_FIRMWARE_INFO: fills firmwareRaw and firmwareText. The reply's data
// length on success, -1 on failure.
int readFirmwareInfo();

// ORDER_HARDWARE_INFO: fills hardwareInfo and, when the reply carries order 10,
// applies the model table to the model constants and returns the settings the
// window has to show in `applied`. 1 on success, 0 on failure.
int readHardwareInfo(std::optional<ModelSettings> &applied);
