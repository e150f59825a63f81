/*
 * Lookups and packing for the order vocabulary: reply sizes, baud rates, flash page addresses and
 * the calibration store data, all without state.
 */
#include "codec/orders.h"

#include "codec/frameCodec.h"

#include <array>

std::size_t replyRecordSize(uint8_t order)
{
    switch (order) {
    case ORDER_READ_PARA_RAM:
    case ORDER_READ_PARA_EEPROM:
        return kParameterFrameSize;
    case ORDER_FIRMWARE_INFO:
        return kFirmwareTextSize;
    case ORDER_GET_DATA:
        return kDataRecordSize;
    case ORDER_GET_VIDEO:
        return kVideoDataSize;
    case ORDER_HARDWARE_INFO:
        return kHardwareInfoSize;
    case ORDER_READ_CALIB:
        return kCalibrationDataSize;
    default:
        return 0;
    }
}

int baudRateForIndex(int baudIndex)
{
    static constexpr std::array<int, 5> rates{9600, 19200, 38400, 57600, 115200};
    if (baudIndex < 0 || baudIndex >= static_cast<int>(rates.size()))
        return 19200;
    return rates[static_cast<std::size_t>(baudIndex)];
}

bool isXflashPageAddress(uint16_t address)
{
    // The first comparison is needed because the subtraction is signed: 0x0F00 would give -0x100,
    // which passes both the remainder and the page count test.
    return address >= kXflashFirstPage && (address - kXflashFirstPage) % kXflashPageStep == 0 &&
           (address - kXflashFirstPage) / kXflashPageStep < kXflashPageCount;
}

std::vector<uint8_t> calibrationStoreData(int32_t umSlopeX16384, int32_t umOffset)
{
    // Each value takes four little-endian bytes: a slope of 16384 is stored as 00 40 00 00.
    std::vector<uint8_t> data(8);
    frame::putI32(data, 0, umSlopeX16384);
    frame::putI32(data, 4, umOffset);
    return data;
}
