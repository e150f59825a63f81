#pragma once
// The sensor's configuration record: 27 unsigned 16-bit fields, 54 bytes,
// little-endian, identical on the wire (orders 1 to 4) and in memory.
// Each field is described once in parameterFields(); packing, the parameter
// file and the corrections of a received frame are driven by that table.

#include <QString>

#include <array>
#include <cstdint>
#include <span>

struct ParameterFrame {
    uint16_t power = 500;
    uint16_t powerMode = 1;
    uint16_t polarity = 1;
    uint16_t evalMode = 1;
    uint16_t evalBegin = 1;
    uint16_t evalEnd = 1024;
    uint16_t teachValue = 512;
    uint16_t upperTolerance = 100;
    uint16_t lowerTolerance = 100;
    uint16_t average = 1;
    uint16_t extTriggerMode = 0;
    uint16_t analogOutMode = 0;
    uint16_t ccdOperationMode = 0;
    uint16_t hardwareMode = 1;
    uint16_t videoThdMode = 0;
    uint16_t videoThdFix = 40;
    uint16_t videoThdAuto = 70;
    uint16_t rs232Mode = 0;
    uint16_t rs232Baudrate = 1;
    uint16_t filterType = 0;
    uint16_t analogZoomMode = 0;
    uint16_t intTriggerMode = 0;
    uint16_t triggerPixel = 0;
    uint16_t digitalOutMode = 0;
    uint16_t para24 = 0;
    uint16_t para25 = 0;
    uint16_t para26 = 0;
};

constexpr std::size_t kParameterFieldCount = 27;

struct ParameterField {
    uint16_t ParameterFrame::*member;
    const char *iniKeyWritten; // key the parameter file is written with
    const char *iniKeyAlias;   // a second spelling accepted when reading, or nullptr
    const char *controlName;   // control that shows and edits the field, or nullptr
};

// The 27 fields in frame order (offset = 2 x index).
std::span<const ParameterField, kParameterFieldCount> parameterFields();

// Field by field, little-endian; `bytes` must hold 54 bytes.
std::array<uint8_t, 54> packParameterFrame(const ParameterFrame &frame);
ParameterFrame unpackParameterFrame(std::span<const uint8_t> bytes);

// The corrections applied to a frame received from the sensor or loaded from a
// file before it is shown, in their fixed order. pixelCount is the model's.
void correctParameterFrame(ParameterFrame &frame, int16_t pixelCount);

// Where SEND and GET go.
enum MemoryTarget : uint16_t { TARGET_RAM = 1, TARGET_EEPROM = 2, TARGET_FILE = 3 };
