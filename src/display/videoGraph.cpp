#include "display/videoGraph.h"

#include "display/plotRedraw.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

#include <algorithm>

namespace
{

constexpr int kProfilePlot = 0;
constexpr int kCurvePlot = 1;

void prepareCurve(QCPGraph *plot, const QColor &colour)
{
    plot->setPen(QPen(colour));
    plot->setLineStyle(QCPGraph::lsLine);
    plot->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // Every point is drawn: a narrow peak of one pixel must not be thinned away.
    plot->setAdaptiveSampling(false);
}

// The graph keeps its two plots; a drawing replaces their points.
void ensurePlots(QCustomPlot *graph)
{
    if (graph->graphCount() == 2)
        return;
    graph->clearGraphs();
    prepareCurve(graph->addGraph(), rgb(0xFF0000));
    prepareCurve(graph->addGraph(), rgb(0x008000));
}

// Points are written in place while their number stays: the video loop draws
// every cycle and must not allocate for it.
void setPoints(QCPGraph *plot, const std::array<double, 256> &xScale, const Curve &values,
               int count)
{
    auto data = plot->data();
    if (data->size() != count) {
        QVector<double> x(xScale.begin(), xScale.begin() + count);
        QVector<double> y(values.begin(), values.begin() + count);
        plot->setData(x, y, true);
        return;
    }
    int i = 0;
    for (auto point = data->begin(); point != data->end(); ++point, ++i) {
        point->key = xScale[static_cast<std::size_t>(i)];
        point->value = values[static_cast<std::size_t>(i)];
    }
}

} // namespace

void plotVideo(const Curve &profile, const Curve &curve, const std::array<double, 256> &xScale,
               int count)
{
    QCustomPlot *graph = mainPanel->main.GRAPHVideo;
    const int points = std::clamp(count, 0, static_cast<int>(xScale.size()));
    ensurePlots(graph);
    setPoints(graph->graph(kProfilePlot), xScale, profile, points);
    setPoints(graph->graph(kCurvePlot), xScale, curve, points);
    queueReplot(graph);
}
