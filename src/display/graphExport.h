#pragma once
// Ctrl+S: the graph on show saved as a PNG picture and its data as CSV in the
// program's folder, under names stamped with the moment to the millisecond, and
// where they went said in the status line.

#include <QString>

class QCustomPlot;
class QDateTime;
class QWidget;

// The graph in the window's graph place (the video profile or the roll graph,
// whichever is shown), else the position bar.
QCustomPlot *shownGraph();

struct SavedGraph {
    QString png;
    QString csv;
    QString error; // empty when both files were written
};

// `graph` as <folder>/<kind>_<yyyy-MM-dd_HH-mm-ss-zzz>.png and .csv. The CSV
// has one row per point: the series (a trace by its graph's name, a cursor, or a corner of a
// rectangle of the position bar with its colour), x and y.
SavedGraph saveGraph(QCustomPlot *graph, const QString &folder, const QDateTime &at);

// The shown graph saved into the program's folder; the status line says where.
void saveShownGraph();

// Ctrl+S on `window` calls saveShownGraph.
void installGraphSaving(QWidget *window);
