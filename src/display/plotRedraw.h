#pragma once
// Graph redraws folded to at most one per screen refresh: a loop may hand a
// graph new data hundreds of times a second, the screen shows the newest.

class QCustomPlot;

// Replot `plot` at its next frame slot.
void queueReplot(QCustomPlot *plot);
// Replot `plot` at its next frame slot by calling `draw` first, which moves the
// newest data into the plot; a later request before the slot replaces `draw`.
void queueReplot(QCustomPlot *plot, void (*draw)(QCustomPlot *));
// A replot still queued for `plot` drawn now, so its data is the newest.
void replotNow(QCustomPlot *plot);
