#pragma once
// The exchanges that identify a connected sensor, and the identification
// itself, once for the window and the command line. They talk to the sensor
// and fill the session's records; what each caller makes of the answers is
// decided by the caller.

#include "core/firmwareInfo.h"
#include "core/modelTable.h"

#include <functional>

// The step at which an identification stopped; Done when it went through.
enum class IdentifyStep {
    Echo,              // the line does not work: nothing answered the echo
    FirmwareInfo,      // the firmware line did not come
    Family,            // a sensor answered that the program does not serve
    HardwareInfo,      // the hardware information did not come
    FirmwareVersion,   // the sensor's firmware is older than the program needs
    CalibrationRecord, // the calibration record in XFLASH could not be read
    Done,
};

// What a caller shows while an identification goes on; each may be empty.
struct IdentifyWatch {
    std::function<void()> firmwareInfoRead;                 // firmwareRaw holds the line
    std::function<void(const FamilyCheck &)> familyChecked; // whatever the check said
    std::function<void(const ModelSettings &)> modelRead;   // the model table's settings
};

// The sensor on the open link: echo, a pause to let it settle, firmware line
// and family, hardware information with the model table, firmware version and
// the calibration record into the session, in this order, up to the first
// step that fails. A failed exchange leaves its text in statusText; a family
// or a firmware version the program refuses is left to the caller to word.
IdentifyStep runIdentification(const IdentifyWatch &watch = {});
