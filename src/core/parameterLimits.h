#pragma once
// How the set point and the tolerances are held inside the pixel range while
// the user edits them. The tolerances are checked against the set point the
// frame holds (last received, loaded, sent or taught), not against the one
// being typed.

#include <cstdint>

// 0 becomes 1, the pixel count itself is accepted, more becomes pixelCount - 1.
uint16_t limitTeachValue(int value, int pixelCount);
// Set point + upper tolerance may reach the pixel count; beyond, the tolerance
// becomes pixelCount - teachValue - 1, and never less than 0.
uint16_t limitUpperTolerance(int value, int teachValue, int pixelCount);
// The lower tolerance may reach the set point; beyond, it becomes
// teachValue - 1, and never less than 0.
uint16_t limitLowerTolerance(int value, int teachValue);
