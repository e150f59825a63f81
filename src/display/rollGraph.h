#pragma once
// The roll graph GRAPHRaw: a strip chart of six traces over the last 100 records.

class QCustomPlot;

constexpr int kRollTraces = 6;

// Six traces with their colours: 1 and 2 dark green (tolerance limits), 3 black
// (set point), 4 to 6 red (measurement value and the analog-output traces),
// and an x axis of 101 points per screen.
void setRollGraphTraces(QCustomPlot *graph);

// Append the current data record to the roll history and redraw GRAPHRaw with
// the unit of the unit switch and the axis of the zoom toggle.
void updateRollGraph();
