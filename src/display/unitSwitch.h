#pragma once
// The pixel/millimetre unit of the live displays.

// 0 = pixels, 1 = millimetres.
extern int mmMode;
