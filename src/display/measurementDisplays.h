#pragma once
// The measurement displays around the graphs of the main window, the teach
// and tolerance displays of the parameter page and the position bar.

// The analog-output group: NUMMeasValue, NUMMinValue, NUMMaxValue, ButtonReset
// and its two decorations.
void showAnalogOutputGroup(bool shown);
// The internal-trigger group: NUMDarkPixels, LEDTrigger and its decoration.
void showIntTriggerGroup(bool shown);

// Every display rebuilt from the current data record, parameter frame, model,
// unit and calibration slope; the live pixel value also goes to the ticked
// calibration step. Never talks to the sensor.
void showDataRecord();

// showDataRecord at the next screen refresh, with the record current then: the
// loops hand over hundreds of records a second, the screen shows the newest.
void queueDataRecordDisplay();
// A display still queued is shown now (a loop's end shows its last record at once).
void flushDataRecordDisplay();
