#pragma once
// Identification of the connected sensor and what the window makes of it.

// 1 = the sensor answered (and, if its family is supported, was identified);
// 0 = failure. Reports in the status line and the connection log.
int identifySensor();

// Dim (1) or enable (0) the controls that need a sensor; red or black log text.
// Sets sensorLocked.
void lockSensorControls(int dim);
