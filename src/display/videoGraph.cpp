#include "display/videoGraph.h"
#include "link/sensorSession.h"

#include "core/hardwareInfo.h"
#include "display/plotRedraw.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

#include <algorithm>

namespace
{

constexpr int kProfilePlot = 0;
constexpr int kCurvePlot = 1;
constexpr int kPreviewPlot = 2;
const QColor kThresholdGreen = rgb(0x008000);

void prepareCurve(QCPGraph *plot, const QPen &pen)
{
    plot->setPen(pen);
    plot->setLineStyle(QCPGraph::lsLine);
    plot->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // Every point is drawn: a narrow peak of one pixel must not be thinned away.
    plot->setAdaptiveSampling(false);
}

// The graph keeps its profile and curve plots; a drawing replaces their points.
// The preview plot, a hairline, exists only while a preview is shown.
void ensurePlots(QCustomPlot *graph, bool withPreview)
{
    const int count = graph->graphCount();
    if (count != 2 && count != 3) {
        graph->clearGraphs();
        prepareCurve(graph->addGraph(), QPen(rgb(0xFF0000)));
        prepareCurve(graph->addGraph(), QPen(kThresholdGreen));
    }
    if (withPreview && graph->graphCount() == 2)
        prepareCurve(graph->addGraph(), QPen(kThresholdGreen, 0.0));
    else if (!withPreview && graph->graphCount() == 3)
        graph->removeGraph(kPreviewPlot);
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

void drawVideo(const Curve &profile, const Curve &curve, const Curve *preview,
               const std::array<double, 256> &xScale, int count)
{
    QCustomPlot *graph = mainPanel->main.GRAPHVideo;
    // Whatever started the drawing, the intensities stand on the model's scale.
    graph->yAxis->setRange(1.0, session().model.videoMax);
    const int points = std::clamp(count, 0, static_cast<int>(xScale.size()));
    ensurePlots(graph, preview != nullptr);
    setPoints(graph->graph(kProfilePlot), xScale, profile, points);
    setPoints(graph->graph(kCurvePlot), xScale, curve, points);
    if (preview)
        setPoints(graph->graph(kPreviewPlot), xScale, *preview, points);
    queueReplot(graph);
}

} // namespace

void plotVideo(const Curve &profile, const Curve &curve, const std::array<double, 256> &xScale,
               int count)
{
    drawVideo(profile, curve, nullptr, xScale, count);
}

void plotVideoWithPreview(const Curve &profile, const Curve &curve, const Curve &preview,
                          const std::array<double, 256> &xScale, int count)
{
    drawVideo(profile, curve, &preview, xScale, count);
}
