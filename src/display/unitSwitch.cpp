/*
 * Switches the live displays between pixels and millimetres. unitView gathers what depends on the
 * unit from the session's model, and applyUnit spreads it over the window's state, the graph axes,
 * the label and the display digits. Other drawing code reads the unit and the x scale back from
 * the window's state.
 */
#include "display/unitSwitch.h"
#include "link/sensorSession.h"

#include "core/hardwareInfo.h"
#include "display/videoData.h"
#include "display/videoGraph.h"
#include "link/runState.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

#include <cmath>

namespace
{

struct UnitView {
    // Points into the session's model and is later kept in the window's state, so the array is
    // shared, not copied, and must outlive that use.
    const std::array<double, 256> *xScale;
    double rollMin, rollMax;   // y axis of GRAPHRaw
    double videoMin, videoMax; // x axis of GRAPHVideo
    const char *videoUnitText;
    int displayDigits;
};

UnitView unitView(int unit)
{
    const double n = session().model.pixelCount;
    // Any unit other than 1 gives the pixel view. In millimetres the roll axis ends on a whole
    // number but the video axis does not: a range of 28.7 gives 1 to 29 and 0 to 28.7.
    if (unit == 1)
        return {&session().model.videoXPositionsMm,
                1.0,
                std::ceil(session().model.rangeMm),
                0.0,
                session().model.rangeMm,
                "CCD-position [mm]",
                session().model.mmPrecision};
    return {&session().model.videoXPositions, 1.0, n, 1.0, n, "CCD-position [pixel]", 0};
}

void setAxisRange(QCustomPlot *graph, QCPAxis *axis, double min, double max)
{
    axis->setRange(min, max);
    // The replot is queued for the next pass of the event loop, so several changes in a row do not
    // each draw the graph.
    graph->replot(QCustomPlot::rpQueuedReplot);
}

void redrawVideoGraph()
{
    // Entry 0 of the drop-down picks the fixed threshold kept by the window; any other entry picks
    // the automatic curve kept by the session.
    const bool fixedThreshold = getInt(mainPanel->video.DROPvthdmode) == 0;
    const PanelState &state = mainPanel->state;
    const Curve &threshold =
        fixedThreshold ? state.fixedThresholdCurve : session().autoThresholdCurve;
    plotVideo(session().videoProfile, threshold, *state.videoXScale,
              static_cast<int>(threshold.size()));
}

} // namespace

void applyUnit(int unit)
{
    auto &m = mainPanel->main;
    const UnitView view = unitView(unit);
    // The state is set before the redraw below, because redrawVideoGraph takes its x scale from
    // there and would otherwise draw with the old unit.
    mainPanel->state.mmMode = unit;
    mainPanel->state.videoXScale = view.xScale;
    setAxisRange(m.GRAPHRaw, m.GRAPHRaw->yAxis, view.rollMin, view.rollMax);
    setAxisRange(m.GRAPHVideo, m.GRAPHVideo->xAxis, view.videoMin, view.videoMax);
    setText(m.TEXTVideoUnit, QString::fromLatin1(view.videoUnitText));
    for (QWidget *display :
         {static_cast<QWidget *>(m.NUMMeasValue), static_cast<QWidget *>(m.NUMMinValue),
          static_cast<QWidget *>(m.NUMMaxValue)})
        setPrecision(display, view.displayDigits);
    if (session().runState == RUN_IDLE)
        redrawVideoGraph();
}
