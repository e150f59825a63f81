#pragma once
// The pixel/millimetre unit of the live displays.

// Takes the unit (0 = pixels, 1 = millimetres) over into the window's state,
// the video x-scale, the axes of the roll and video graphs, the video unit
// label and the digits of the analog-output displays; while no loop runs the
// video graph is redrawn at once, a running loop picks the unit up at its next
// cycle.
void applyUnit(int unit);
