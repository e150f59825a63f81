#pragma once
// The order vocabulary of the sensor protocol: every request the program sends
// and the two frames the sensor sends without a request of its own.

#include <cstdint>
#include <span>
#include <vector>

enum Order : uint8_t {
    ORDER_ERROR_REPLY = 0,
    ORDER_WRITE_PARA_RAM = 1,
    ORDER_READ_PARA_RAM = 2,
    ORDER_WRITE_PARA_EEPROM = 3,
    ORDER_READ_PARA_EEPROM = 4,
    ORDER_ECHO = 5,
    ORDER_TEACH = 6,
    ORDER_FIRMWARE_INFO = 7,
    ORDER_GET_DATA = 8,
    ORDER_GET_VIDEO = 9,
    ORDER_HARDWARE_INFO = 10,
    ORDER_RESET_OUTPUTS = 11,
    ORDER_CALIBRATION = 12,
    ORDER_VTHD_TO_RAM = 13,
    ORDER_VTHD_TO_EEPROM = 14,
    ORDER_GET_DATA_TRIGGERED = 18,
    ORDER_WRITE_CALIB = 23,
    ORDER_READ_CALIB = 24,
    ORDER_XFLASH_ERASE = 180,
    ORDER_SET_BAUDRATE = 190,
    ORDER_HW_INFO_DUMP = 194,
};

// Params with a fixed meaning.
constexpr uint16_t kErrorParamInvalidOrder = 1;
constexpr uint16_t kErrorParamCommError = 2;
constexpr uint16_t kVideoParamProfile = 0;
constexpr uint16_t kVideoParamAutoThreshold = 1;
constexpr uint16_t kCalibParamStop = 0;
constexpr uint16_t kCalibParamStart = 1;
constexpr uint16_t kCalibParamStore = 2;
constexpr uint16_t kXflashCalibPage = 0x1100; // XFLASH page 1 holds the calibration record
constexpr uint16_t kXflashFirstPage = 0x1000;
constexpr uint16_t kXflashPageStep = 0x100;
constexpr int kXflashPageCount = 16;
constexpr uint16_t kHwInfoDumpKey = 0x2BAD;

// Sizes of the data parts the program sends or takes.
constexpr std::size_t kParameterFrameSize = 54;
constexpr std::size_t kDataRecordSize = 36;
constexpr std::size_t kTriggeredRecordSize = 12;
constexpr std::size_t kFirmwareTextSize = 72;
constexpr std::size_t kHardwareInfoSize = 32;
constexpr std::size_t kCalibrationDataSize = 24;
constexpr std::size_t kVideoDataSize = 512;
constexpr std::size_t kHwInfoDumpSize = 512;
constexpr std::size_t kXflashPageSize = 256;

// The size of the record the reply to `order` carries: a reply with a
// shorter data part cannot be taken as it. 0 for orders whose reply carries
// nothing the program takes as a record.
std::size_t replyRecordSize(uint8_t order);

// Index 0..4 of the baud-rate table; any other index means 19200.
int baudRateForIndex(int baudIndex);

// True for the sixteen XFLASH page start addresses 0x1000, 0x1100, ... 0x1F00.
bool isXflashPageAddress(uint16_t address);

// The request data of ORDER_CALIBRATION param 2: slope then offset, signed 32-bit each.
std::vector<uint8_t> calibrationStoreData(int32_t umSlopeX16384, int32_t umOffset);
