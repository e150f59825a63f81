#include "display/videoGraph.h"

#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

#include <algorithm>

namespace
{

void addCurve(QCustomPlot *graph, const std::array<double, 256> &xScale, const Curve &values,
              int count, const QColor &colour)
{
    QVector<double> x(count);
    QVector<double> y(count);
    for (int i = 0; i < count; ++i) {
        x[i] = xScale[i];
        y[i] = values[i];
    }
    QCPGraph *plot = graph->addGraph();
    plot->setPen(QPen(colour));
    plot->setLineStyle(QCPGraph::lsLine);
    plot->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // Every point is drawn: a narrow peak of one pixel must not be thinned away.
    plot->setAdaptiveSampling(false);
    plot->setData(x, y);
}

} // namespace

void plotVideo(const Curve &profile, const Curve &curve, const std::array<double, 256> &xScale,
               int count)
{
    QCustomPlot *graph = mainPanel->main.GRAPHVideo;
    const int points = std::clamp(count, 0, static_cast<int>(xScale.size()));
    graph->clearGraphs();
    addCurve(graph, xScale, profile, points, rgb(0xFF0000));
    addCurve(graph, xScale, curve, points, rgb(0x008000));
    graph->replot();
}
