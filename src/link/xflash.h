#pragma once
// The exchanges with the sensor's XFLASH, where its calibration record lives.
// Each leaves its outcome in statusText; the read and the write also in statusLine.

#include "link/com232.h"

#include "core/calibrationData.h"

#include <cstdint>

// Reads the calibration record from XFLASH page 1 into the session's
// calibrationData and umPerPixel: the first bytes of the reply, whatever its
// length field says. On failure the session keeps the record it had.
LinkOutcome readCalibrationRecord();

// Writes `record` to XFLASH page 1, which must have been erased before.
LinkOutcome writeCalibrationRecord(const CalibrationData &record);

// Erases the XFLASH page starting at `address`. An address that is not a page
// start is Refused without sending anything and without touching statusLine.
LinkOutcome eraseXflashPage(uint16_t address);
