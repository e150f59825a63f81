/*
 * Fetches a data record and the intensity profile in turn and draws the profile with its
 * threshold, cycle after cycle. The button handler or a direct call enters videoLoop, which sets
 * axes and x-scale and then hands runCycles the step table and the display routine. The steps
 * leave their replies in the session, and drawVideo reads them from there, so steps and drawing
 * share data only through session() and the panel state.
 */
#include "display/videoLoop.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "display/loopControl.h"
#include "display/measurementDisplays.h"
#include "display/runLoop.h"
#include "display/videoData.h"
#include "display/videoGraph.h"
#include "link/linkTexts.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

#include <array>

namespace
{

constexpr const char *kVideoHelp =
    "VIDEO-BUTTON:\nTransfer video-signal (pixel information)\n= intensity profile at CCD-line, "
    "via\nserial communication interface to PC.";
constexpr int kHelpGap = 10;
// Equals the size of the x-scale arrays; plotVideo clamps its count to that size, so a larger
// value would add no points.
constexpr int kCurvePoints = 256;

// The axes and x-scale of the unit the switch shows.
void prepareVideoAxes()
{
    auto &m = mainPanel->main;
    const bool mm = getValue(m.BINSWmillimeter) != 0;
    m.GRAPHVideo->yAxis->setRange(1.0, session().model.videoMax);
    m.GRAPHVideo->xAxis->setRange(mm ? 0.0 : 1.0,
                                  mm ? session().model.rangeMm : session().model.pixelCount);
    setText(m.TEXTVideoUnit,
            mm ? QStringLiteral("CCD-position [mm]") : QStringLiteral("CCD-position [pixel]"));
    // Keeps the address of a table inside the session's model, not a copy.
    mainPanel->state.videoXScale =
        mm ? &session().model.videoXPositionsMm : &session().model.videoXPositions;
}

// Reads both switches on each call, so a change of raw or threshold mode shows at the next drawing
// without restarting the loop.
void drawVideo()
{
    const bool twoLevel = getValue(mainPanel->main.TOGGButtonRaw) != 0;
    const bool fixedMode = getInt(mainPanel->video.DROPvthdmode) == 0;
    const PanelState &state = mainPanel->state;
    const ThresholdCurves curves{state.fixedThresholdCurve, state.storedThresholdCurve,
                                 state.thresholdPreviewCurve, session().autoThresholdCurve};
    // The profile stays two-level until the next fetch.
    if (twoLevel)
        makeTwoLevel(session().videoProfile, twoLevelReference(curves, fixedMode),
                     session().model.videoMax);
    // Without a chosen scale the pixel positions serve.
    const auto &xScale = state.videoXScale ? *state.videoXScale : session().model.videoXPositions;
    plotVideo(session().videoProfile, drawnThreshold(curves, fixedMode, twoLevel), xScale,
              kCurvePoints);
}

} // namespace

namespace
{

// Neither step requests the automatic threshold curve, so drawVideo works with what
// session().autoThresholdCurve already holds.
const LoopStep kVideoSteps[] = {
    {buildDataRecordRequest, takeDataRecord,
     [](const LinkOutcome &o) {
         setFailureStatus(o, LinkOperation::Fetch);
         endLoopOnFailure(o, FailureView::Quiet);
     }},
    {[] { return buildVideoRequest(kVideoParamProfile); }, [] { takeVideo(kVideoParamProfile); },
     [](const LinkOutcome &o) { endLoopOnFailure(o, FailureView::ConnectPage); }}};

void showVideoCycle()
{
    showLineOk();
    queueDataRecordDisplay();
    drawVideo();
}

} // namespace

void videoLoop()
{
    // A start from the keyboard has had no left click to set them.
    prepareVideoAxes();
    beginLoop(true);
    runCycles(kVideoSteps, showVideoCycle, videoLoop);
}

int CC_BTNVideo(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    case Event::LeftClick:
        prepareVideoAxes();
        resetLinkColours();
        break;
    case Event::Commit:
        // Returns only after the loop has ended.
        videoLoop();
        break;
    case Event::RightClick:
        toggleHelpBesideControl(control, kHelpGap, kHelpGap, kVideoHelp);
        break;
    default:
        break;
    }
    return 0;
}

std::span<const CallbackEntry> videoLoopCallbacks()
{
    // Static because the returned span points into it.
    static constexpr std::array<CallbackEntry, 1> table{{
        {"BTNVideo", CC_BTNVideo},
    }};
    return table;
}
