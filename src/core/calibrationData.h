#pragma once
// The 24-byte calibration record kept in XFLASH page 1 of every sensor.

#include <array>
#include <cstdint>
#include <span>

struct CalibrationData {
    int32_t hwType = 0; // article code of the sensor model
    uint16_t serNo = 0;
    uint16_t xfDivisor = 0;
    uint16_t xfSize = 0;
    std::array<uint8_t, 2> reserved{}; // not interpreted; written back as last read
    int32_t umSlopeX16384 = 16384;     // micrometres per pixel x 16384
    int32_t umOffset = 0;              // micrometres
    int32_t umRange = 0;               // micrometres
};

constexpr std::size_t kCalibrationRecordSize = 24;

std::array<uint8_t, kCalibrationRecordSize> packCalibrationData(const CalibrationData &data);
// Missing bytes of a short record read as 0.
CalibrationData unpackCalibrationData(std::span<const uint8_t> bytes);

// Pixels in millimetres by the slope of the record (micrometres per pixel x
// 16384 on the wire, hence the divisor); no offset.
double pixelsToMm(const CalibrationData &calib, uint16_t pixels);
