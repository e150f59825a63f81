#pragma once
// What the connected sensor says about itself, and the model constants the
// displays derive from it.

#include <QString>

#include <array>
#include <cstdint>
#include <span>

struct HardwareInfo {
    int32_t familyCode = 0;
    int32_t articleCode = 0;
    int16_t serialNumber = 0;
    int16_t firmwareVersion = 0; // version x 100
    int16_t pixelCount = 6144;
    int16_t evalMinPixel = 1;
    int16_t evalMaxPixel = 6144;
    int16_t videoResolution = 0;
};

constexpr std::size_t kHardwareInfoRecordSize = 32;
HardwareInfo unpackHardwareInfo(std::span<const uint8_t> bytes);
std::array<uint8_t, kHardwareInfoRecordSize> packHardwareInfo(const HardwareInfo &info);

struct ModelConstants {
    int16_t pixelCount = 6144;
    uint16_t videoMax = 255;
    int16_t outputVariant = 0; // 1 = two digital outputs, 2 = three
    double rangeMm = 50.0;
    double mmPerPixel = 50.0 / 6144;
    int16_t mmPrecision = 0;
    int16_t posMin = 0;
    int16_t posMax = 0;
    std::array<double, 256> videoXPositions{};
    std::array<double, 256> videoXPositionsMm{};
};

// Start values before any sensor has been identified.
HardwareInfo startHardwareInfo();
ModelConstants startModelConstants();
