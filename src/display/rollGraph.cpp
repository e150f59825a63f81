#include "display/rollGraph.h"

#include <qcustomplot.h>

void setRollGraphTraces(QCustomPlot *graph)
{
    static const QColor colours[kRollTraces] = {QColor(0x00, 0x80, 0x00), QColor(0x00, 0x80, 0x00),
                                                QColor(0x00, 0x00, 0x00), QColor(0xFF, 0x00, 0x00),
                                                QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0x00, 0x00)};
    while (graph->graphCount() < kRollTraces)
        graph->addGraph();
    while (graph->graphCount() > kRollTraces)
        graph->removeGraph(graph->graphCount() - 1);
    for (int t = 0; t < kRollTraces; ++t)
        graph->graph(t)->setPen(QPen(colours[t], 1));
    graph->replot(QCustomPlot::rpQueuedReplot);
}
