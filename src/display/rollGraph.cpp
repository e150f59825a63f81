#include "display/rollGraph.h"
#include "link/sensorSession.h"

#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "core/rollTraces.h"
#include "display/plotRedraw.h"
#include "display/unitSwitch.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

namespace
{

// Sample k (0 the oldest) stands at x = k + 1, so the newest is at the right end.
void fillKeys(QCPGraph *trace)
{
    QVector<double> keys(kRollSampleCount);
    QVector<double> values(kRollSampleCount, 0.0);
    for (int k = 0; k < kRollSampleCount; ++k)
        keys[k] = k + 1;
    // The last argument tells QCustomPlot that the keys are already ascending, so it does not sort
    // them.
    trace->setData(keys, values, true);
}

// The traces have a buffer of their own: a new record redraws them alone,
// not the axes with their labels, which take most of a whole replot.
const QString kTracesLayer = QStringLiteral("main");

// Whether the axis shows anything else now.
bool applyAxis(QCustomPlot *graph, const RollAxis &axis)
{
    QCPAxis *y = graph->yAxis;
    const QString label = y->label();
    const int precision = y->numberPrecision();
    const QCPRange range = y->range();
    if (label != QLatin1String(axis.title))
        y->setLabel(QString::fromLatin1(axis.title));
    // Setting a format, even the same, has the next replot measure every tick label anew.
    const bool reformatted = y->numberFormat() != QLatin1String("f");
    if (reformatted)
        y->setNumberFormat(QStringLiteral("f"));
    y->setNumberPrecision(axis.decimals);
    y->setRange(axis.min, axis.max);
    return reformatted || y->label() != label || y->numberPrecision() != precision ||
           y->range() != range;
}

// The history's values go into the traces' data in place: the keys never change.
QCPLayer *drawHistory(QCustomPlot *graph)
{
    if (graph->graphCount() != kRollTraces)
        return nullptr;
    const PanelState &state = mainPanel->state;
    for (int t = 0; t < kRollTraces; ++t) {
        auto data = graph->graph(t)->data();
        int k = 0;
        for (auto point = data->begin(); point != data->end(); ++point, ++k)
            point->value = state.rollHistory[static_cast<std::size_t>(kRollTraceCount * k + t)];
    }
    const bool zoom = getValue(mainPanel->main.TOGGButtonZoom) != 0;
    const bool axisChanged =
        applyAxis(graph, rollAxis(session().dataRecord, session().parameterFrame, session().model,
                                  state.mmMode, zoom));
    return axisChanged ? nullptr : graph->layer(kTracesLayer);
}

} // namespace

void setRollGraphTraces(QCustomPlot *graph)
{
    static const QColor colours[kRollTraces] = {QColor(0x00, 0x80, 0x00), QColor(0x00, 0x80, 0x00),
                                                QColor(0x00, 0x00, 0x00), QColor(0xFF, 0x00, 0x00),
                                                QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0x00, 0x00)};
    while (graph->graphCount() < kRollTraces)
        graph->addGraph();
    while (graph->graphCount() > kRollTraces)
        graph->removeGraph(graph->graphCount() - 1);
    for (int t = 0; t < kRollTraces; ++t) {
        QCPGraph *trace = graph->graph(t);
        trace->setPen(QPen(colours[t], 1));
        // Every point is drawn: one record out of line must show.
        trace->setAdaptiveSampling(false);
        if (trace->dataCount() != kRollSampleCount)
            fillKeys(trace);
    }
    // Nothing is drawn on the overlay layer: as a buffer of its own it would be
    // cleared and laid over the graph at every replot.
    if (QCPLayer *overlay = graph->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    if (QCPLayer *traces = graph->layer(kTracesLayer))
        traces->setMode(QCPLayer::lmBuffered);
    graph->xAxis->setRange(0, kRollPointsPerScreen - 1);
    queueReplot(graph);
}

void updateRollGraph()
{
    // A sample is made with the unit set when its record arrives, while the axis uses the unit set
    // when the graph is drawn.
    appendRollSample(mainPanel->state.rollHistory,
                     rollSample(session().dataRecord, session().parameterFrame, session().model,
                                mainPanel->state.mmMode));
    // The axis follows the newest record when the graph is drawn.
    queueReplot(mainPanel->main.GRAPHRaw, drawHistory);
}
