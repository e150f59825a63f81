#pragma once
// Graph redraws folded to at most one per screen refresh: a loop may hand a
// graph new data hundreds of times a second, the screen shows the newest.

class QCustomPlot;
class QCPLayer;

// Replot `plot` at its next frame slot.
void queueReplot(QCustomPlot *plot);
// Replot `plot` at its next frame slot by calling `draw` first, which moves the
// newest data into the plot; a later request before the slot replaces `draw`.
// `draw` returns the plot's one layer that changed when only its plottables
// did (a layer of its own buffer): that layer alone is drawn again, the axes,
// grid and labels stay as they were. Otherwise, or when a whole replot was
// asked for meanwhile, all of the plot is.
void queueReplot(QCustomPlot *plot, QCPLayer *(*draw)(QCustomPlot *));
// A replot still queued for `plot` drawn now, so its data is the newest.
void replotNow(QCustomPlot *plot);
