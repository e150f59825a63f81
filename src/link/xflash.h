#pragma once
// The exchanges with the sensor's XFLASH, where its calibration record lives.

#include <cstdint>

// Reads the calibration record from XFLASH page 1 into `buffer`: the first
// min(length, 512) bytes of the reply, whatever its length field says.
// 1 on success, -1 on failure; the outcome stands in statusText and statusLine.
int readCalibrationData(uint8_t *buffer, uint16_t length);

// Writes `length` bytes (at most 512) of `record` to XFLASH page 1, which must
// have been erased before. 1 on success, -1 on failure.
int writeCalibrationData(const uint8_t *record, uint16_t length);

// Erases the XFLASH page starting at `address`. 0 on success, -1 on failure.
// An address that is not a page start is refused without sending anything and
// without touching statusLine.
int eraseXflashPage(uint16_t address);
