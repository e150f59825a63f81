#pragma once
// The roll graph GRAPHRaw: a strip chart of six traces.

class QCustomPlot;

constexpr int kRollTraces = 6;

// Six traces with their colours: 1 and 2 dark green (tolerance limits), 3 black
// (set point), 4 to 6 red (measurement value and the analog-output traces).
void setRollGraphTraces(QCustomPlot *graph);
