#pragma once
// The hardware info file for service: the sensor's dump and the current
// parameter and calibration set, written where the user chooses.

// Fetches the dump from the sensor, asks for a file name and writes the file.
// Reports in the status line.
void generateHwInfoFile();
