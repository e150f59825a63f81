#pragma once
// Calibration defaults per hardware type: what calibDataPage shows when the
// user picks a hardware type in service mode.

#include <cstdint>

struct HardwareTypeDefaults {
    int xfSize = 2048;
    int xfDivisor = 1;
    int umOffset = 0;
    double slopeUmPerPixel = 7.938;
    int32_t umRange = 48768;
};

HardwareTypeDefaults hardwareTypeDefaults(int32_t hwType);

// The record keeps the slope as micrometres per pixel x 16384, truncated toward
// zero; slopes beyond the 32-bit range are clamped to it.
int32_t slopeToX16384(double umPerPixel);
