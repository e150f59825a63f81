#pragma once
// The measurement displays around the graphs of the main window.

// The analog-output group: NUMMeasValue, NUMMinValue, NUMMaxValue, ButtonReset
// and its two decorations.
void showAnalogOutputGroup(bool shown);
// The internal-trigger group: NUMDarkPixels, LEDTrigger and its decoration.
void showIntTriggerGroup(bool shown);
