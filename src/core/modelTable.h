#pragma once
// The model table: what the hardware information of an identified sensor
// changes in the window and in the model constants. Pure: the caller writes
// the result to the controls and records.
//
// A familyCode selects a family; inside it the articleCode selects a row. A
// row matches its own article code; a row marked as family-wide (the
// K-ZIR-VK-(F)-16-CL row) matches every article code of its family. Rows are
// checked in table order and the last match applies, so the K-ZIR-VK-(F)-16
// row, listed after the CL row, replaces the CL settings for its own code,
// while every other article code of that family gets the CL settings.

#include "core/hardwareInfo.h"
#include "core/ringItem.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// State of the threshold-target switch BINSWTarget: 1 RAM, 2 EEPROM.
struct ThresholdTarget {
    int value = 1;
    bool enabled = true;
    bool operator==(const ThresholdTarget &) const = default;
};

// Everything the model table applies. An empty optional leaves the control or
// value as it was.
struct ModelSettings {
    std::optional<std::array<QString, 4>> modelInfoLines; // modelInfoBox on calibPage
    std::optional<int> measValuePrecision;                // NUMMeasValueMm
    std::optional<int> tolerancePrecision;                // NUMTolUpperMm, NUMTolLowerMm
    int16_t mmPrecision = 0;
    std::optional<RingItems> ccdModeItems;          // DROPopMode
    std::optional<ThresholdTarget> thresholdTarget; // BINSWTarget
    RingItems triggerModeItems;                     // DROP_TrigMode, always refilled
    RingItems outputModeItems;                      // DROPoutmode
    std::optional<double> rangeMm;
    uint16_t videoMax = 0;
    std::optional<int16_t> outputVariant;
    std::optional<bool> hardwareModeDimmed;    // DROPhardware on videoPage
    std::optional<bool> intTriggerModeEnabled; // DROPintrgMode
    std::optional<bool> triggerPixelEnabled;   // NUMtrgPix
    std::optional<bool> outputModeEnabled;     // DROPoutmode
    std::optional<bool> triggerGroupEnabled;   // NUMDarkPixels, LEDTrigger, decoration
    int16_t posMin = 1;
    int16_t posMax = 0;
    double mmPerPixel = 0.0;
    int16_t pixelCount = 0; // after the pixel-count rule
    std::array<double, 256> videoXPositions{};
    std::array<double, 256> videoXPositionsMm{};
    int16_t serialNumber = 0; // NUMSerNo
    int32_t hardwareType = 0; // DROPhwtype
    // GRAPHVideo's x axis runs from 1.0 to this: the reported pixel count
    // raised to 256, before an unknown count is replaced by 1024.
    double videoAxisMax = 0.0;
};

// Reported pixel counts below this are raised to it, whatever the reply was.
constexpr int16_t kMinPixelCount = 256;
int16_t raisedPixelCount(int16_t reported);

// Step between the 256 video values in pixels; 4 for a count not in the table.
int pixelFactor(int pixelCount);

struct PixelScale {
    int16_t pixelCount; // a count not in the factor table becomes 1024
    int factor;
};
PixelScale pixelScale(int16_t reportedPixelCount);

// The settings for a hardware information record whose reply carried order 10.
ModelSettings applyModelTable(const HardwareInfo &info, const ModelConstants &previous);

// The model constants after the settings: what an empty optional leaves keeps
// its previous value.
ModelConstants modelConstantsAfter(const ModelSettings &settings, const ModelConstants &previous);

// The model's name as the first line of its information box shows it between
// the dashes ("K-ZIR-VK-12"); empty when the settings carry no lines.
QString modelName(const ModelSettings &settings);

// Line 3 of modelInfoBox for a CCD operation mode.
QString resolutionLine(uint16_t ccdOperationMode);

// Whether a change of the CCD operation mode rewrites the resolution line.
bool familySwitchesResolution(int32_t familyCode);
