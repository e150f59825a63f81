#pragma once
// The connection page: how the program reaches the sensor.

#include <cstdint>

// Show the controls of the RS-232 (0) or the TCP (any other value) link.
void showLinkMode(uint16_t commType);
