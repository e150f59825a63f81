#pragma once
// Family and article codes of the sensor models. These numbers are
// configuration: the program's model table and the simulator both read them
// from here, so a new code is entered in one place.

#include <cstdint>
#include <span>
#include <string_view>

struct ModelCode {
    std::string_view title;  // row title of the model table, e.g. "K-ZIR-VK-DUNO-50"
    int32_t familyCode;      // selects the family
    int32_t articleCode;     // selects the row inside the family; also the hardware type
    int16_t pixelCount;      // position units of the model
    int16_t videoResolution; // full-scale video value the sensor reports: 256 or 1024
};

// Every row of the model table, in table order.
std::span<const ModelCode> modelCodes();

// The row with this title, or nullptr.
const ModelCode *findModelCode(std::string_view title);

// The row the program assumes before any sensor has been identified.
const ModelCode &defaultModelCode();

// Family codes by family name.
namespace family
{
constexpr int32_t kVk8 = 8;
constexpr int32_t kVk25_35 = 25;
constexpr int32_t kVk12 = 12;
constexpr int32_t kVk6 = 6;
constexpr int32_t kVk28 = 28;
constexpr int32_t kVk16 = 16;
constexpr int32_t kVk50 = 50;
constexpr int32_t kVk75 = 75;
constexpr int32_t kVk100 = 100;
// A family whose sensors switch the CCD resolution with the operation mode but
// that has no row of its own in the model table.
constexpr int32_t kVkResolutionSwitching = 60;
} // namespace family

// Hardware types without a row of their own that still have calibration defaults.
namespace hwtype
{
constexpr int32_t kVk75Special = 7590;
constexpr int32_t kVk100Special = 10090;
constexpr int32_t kVk28A = 2801;
constexpr int32_t kVk28B = 2802;
} // namespace hwtype
