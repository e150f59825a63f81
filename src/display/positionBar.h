#pragma once
// The position bar GRAPHData: a one-line picture of the CCD line drawn in
// y 0..1 with filled rectangles and three cursors.

#include "core/positionBarModel.h"

#include <QColor>

class QCustomPlot;

void preparePositionBar(QCustomPlot *bar);
// Remove every rectangle; cursors stay.
void deletePositionBarPlots(QCustomPlot *bar);
// Cursor 1 (position / set point), 2 (evaluation begin), 3 (evaluation end).
void setPositionBarCursor(QCustomPlot *bar, int cursor, double x, double y);
void addPositionBarRect(QCustomPlot *bar, double x1, double y1, double x2, double y2,
                        const QColor &color);
void setPositionBarRange(QCustomPlot *bar, double xMin, double xMax);

// Everything the bar shows for one record: range, cursors, shadow and windows.
void showPositionBar(QCustomPlot *bar, const PositionBarModel &model);
