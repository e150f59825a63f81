#pragma once
// One measurement record: the 36-byte data part of the reply to ORDER_GET_DATA.

#include <cstdint>
#include <span>

struct DataRecord {
    uint16_t eLeft = 0;
    uint16_t eRight = 0;
    uint16_t mValue = 0;
    uint16_t edges = 0;
    uint32_t mValUm = 0;
    uint16_t setPoint = 0;
    uint16_t sideLeft = 0;
    uint16_t sideRight = 0;
    uint16_t minValue = 0;
    uint16_t maxValue = 0;
    uint16_t statusBits = 0;
    uint16_t darkPixels = 0;
};

// Missing bytes of a short record read as 0.
DataRecord unpackDataRecord(std::span<const uint8_t> bytes);

// The switching output OUT0 or OUT1 (`output` 0 or 1) as the status bits say;
// bits that name no known state (above 3) leave both off.
bool outputOn(uint16_t statusBits, int output);
