#pragma once
// Access to the calibration record in the sensor's XFLASH and the service mode
// of the calibration data page.

// 1 = normal view, 0 = service mode (the record can be edited and written).
extern int calibLocked;
