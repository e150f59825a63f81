#pragma once
// The exchanges that move the sensor's records, as the window and the command
// line both use them: one order out, its reply unpacked into the program's
// copy. No text is written; the caller names a failure in its own words.

#include "link/com232.h"

#include <cstdint>

// One ORDER_GET_DATA exchange; on success the reply is the current data record.
LinkOutcome requestDataRecord();
// The same exchange in parts for a loop that does not wait: the request built
// in txFrame (its length returned), the request sent, and once it ended well,
// its reply taken as the current data record.
uint16_t buildDataRecordRequest();
LinkOutcome sendDataRecordRequest();
void takeDataRecord();

// The parameter frame of RAM or EEPROM (TARGET_RAM, TARGET_EEPROM) into
// parameterFrame, as it came. A reply shorter than the frame fails the
// exchange and leaves parameterFrame as it was.
LinkOutcome requestParameterFrame(uint16_t target);

// parameterFrame into RAM or EEPROM.
LinkOutcome requestParameterStore(uint16_t target);
