/*
 * Moves the parameter frame between the controls, the session and the sensor, and redraws what
 * depends on it. The session's parameterFrame is the hub: collectParameters fills it from the
 * controls, sendParameterFrame has it stored in the sensor, and getParameterFrame fetches it or
 * takes the one a file has just filled. showParameters then corrects the frame and spreads it over
 * the pages. Threshold curves are kept in the main panel's state, where the video graph takes them
 * from.
 */
#include "params/parameterTransfer.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/modelTable.h"
#include "core/parameterFrame.h"
#include "display/measurementDisplays.h"
#include "display/positionBar.h"
#include "display/videoData.h"
#include "display/videoGraph.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "link/status.h"
#include "toolkit/controls.h"
#include "video/videoPage.h"
#include "window/mainPanel.h"

#include <qcustomplot.h>

namespace
{

constexpr double kPositionBarCursorY = 0.75;
constexpr unsigned int kPositionBarGrey = 0xA0A0A0;

// Returns null both for a field without a control name and when the main panel has no child of
// that name, so each caller tests the result before using it.
QWidget *controlOf(const ParameterField &field)
{
    if (field.controlName == nullptr)
        return nullptr;
    return mainPanel->findChild<QWidget *>(QLatin1String(field.controlName));
}

void recomputeFixedThresholdCurve()
{
    mainPanel->state.fixedThresholdCurve =
        flatCurve(session().model.videoMax, session().parameterFrame.videoThdFix);
}

void redrawVideoGraph(const Curve &threshold)
{
    // The length of the threshold curve decides how many points are plotted, so the profile and
    // the x positions must hold at least that many.
    plotVideo(session().videoProfile, threshold, session().model.videoXPositions,
              static_cast<int>(threshold.size()));
}

void showCalibrationValues()
{
    const CalibrationData &c = session().calibrationData;
    // The record holds the slope as an integer scaled by 16384: 16384 shows as 1.0 and 8192 as
    // 0.5. Dividing by a double keeps the fraction.
    const double slope = c.umSlopeX16384 / 16384.0;
    auto &calib = mainPanel->calib;
    setValue(calib.NUMCalSlope, slope);
    setValue(calib.NUMCalOffset, c.umOffset);
    setValue(calib.NUMSerNo, c.serNo);
    setValue(calib.DROPhwtype, c.hwType);
    setValue(calib.NUMXfSize, c.xfSize);
    setValue(calib.NUMXfDivisor, c.xfDivisor);
    setValue(calib.NUMUmSlope, slope);
    setValue(calib.NUMUmOffset, c.umOffset);
}

void showVideoThreshold()
{
    auto &video = mainPanel->video;
    // One slider stands for two fields. Mode 0 shows the fixed value with a freshly computed flat
    // curve; another mode shows the automatic value with the stored curve, which must have been
    // fetched before this runs.
    if (session().parameterFrame.videoThdMode == 0) {
        setValue(video.SLIDEVideoThreshold, session().parameterFrame.videoThdFix);
        setDimmed(video.CBTNSaveThreshold, true);
        recomputeFixedThresholdCurve();
        redrawVideoGraph(mainPanel->state.fixedThresholdCurve);
    } else {
        setValue(video.SLIDEVideoThreshold, session().parameterFrame.videoThdAuto);
        setDimmed(video.CBTNSaveThreshold, false);
        redrawVideoGraph(mainPanel->state.storedThresholdCurve);
    }
    showThresholdReadout();
}

void showInternalTrigger()
{
    auto &para = mainPanel->para;
    const bool triggered = session().parameterFrame.intTriggerMode != 0;
    if (triggered) {
        // With two outputs OUT0 must serve as the trigger output.
        const bool twoOutputs = session().model.outputVariant == 1;
        if (twoOutputs)
            setValue(para.DROPoutmode, 3);
        // Where the trigger output is forced, the choice is locked as well. Other models keep the
        // item the control already has and leave it open to the user.
        setDimmed(para.DROPoutmode, twoOutputs);
    } else {
        setValue(para.DROPoutmode, 0);
        setDimmed(para.DROPoutmode, false);
    }
    setDimmed(para.NUMtrgPix, !triggered);
    showIntTriggerGroup(triggered);
}

void showDependentControls()
{
    showToleranceInputs(session().parameterFrame.hardwareMode);
    showAnalogOutputGroup(session().parameterFrame.analogOutMode > 0);
    setDimmed(mainPanel->recorder.NUMinctime, session().parameterFrame.rs232Mode != 0);
}

void showMillimetreValues()
{
    const ParameterFrame &f = session().parameterFrame;
    setValue(mainPanel->main.NUMTolUpperMm,
             pixelsToMm(session().calibrationData, f.upperTolerance));
    setValue(mainPanel->main.NUMTolLowerMm,
             pixelsToMm(session().calibrationData, f.lowerTolerance));
    setValue(mainPanel->para.NUMToleranceUPMm,
             pixelsToMm(session().calibrationData, f.upperTolerance));
    setValue(mainPanel->para.NUMToleranceLOMm,
             pixelsToMm(session().calibrationData, f.lowerTolerance));
    setValue(mainPanel->para.NUMTeachValueMm, pixelsToMm(session().calibrationData, f.teachValue));
}

// Until the next data record is drawn, the bar shows the evaluation window on
// a grey line instead of a measurement. The grey covers the whole line, so
// what it would hide goes first: a GET after a GET adds nothing to the bar.
void showEvaluationWindow()
{
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    deletePositionBarPlots(bar);
    setPositionBarCursor(bar, 2, session().parameterFrame.evalBegin, kPositionBarCursorY);
    setPositionBarCursor(bar, 3, session().parameterFrame.evalEnd, kPositionBarCursorY);
    addPositionBarRect(bar, 0.0, 0.0, session().model.pixelCount, 1.0, rgb(kPositionBarGrey));
}

// The baud ring on the connection page is the rate the link speaks: a frame
// moves it only when the sensor itself sent it, never from the start values or
// a file, whose rate the sensor may not speak.
bool isLinkBaudRate(const ParameterField &field)
{
    // Compares the member pointer and not the control's name, so the test holds even if the
    // control is renamed.
    return field.member == &ParameterFrame::rs232Baudrate;
}

void showSensorBaudRate()
{
    setValue(mainPanel->connect.DROPBaudRate, session().parameterFrame.rs232Baudrate);
}

LinkOutcome fetchFrame(uint16_t target)
{
    // Only statusText is set here. getParameterFrame puts it on the status line, at once after a
    // failure and otherwise when the page has been redrawn.
    const LinkOutcome outcome = requestParameterFrame(target);
    if (outcome.ok())
        session().statusText = QStringLiteral("Parameter-frame received! - Line Ok!");
    else
        setFailureStatus(outcome, LinkOperation::ParameterRead);
    return outcome;
}

// An automatic threshold lives in the sensor: take its curve while the link is free.
void takeAutomaticThresholdCurve()
{
    // The curve needs an exchange of its own, so it is left out while a run is on or a teach
    // request waits.
    if (session().parameterFrame.videoThdMode != 1 || session().runState != RUN_IDLE ||
        session().deferred.asked(DeferredRequest::Teach))
        return;
    setShown(mainPanel->main.GRAPHVideo, true);
    setShown(mainPanel->main.GRAPHRaw, false);
    // A failed fetch leaves both curves as they were and does not turn the GET into a failure.
    if (fetchVideo(kVideoParamAutoThreshold).ok()) {
        mainPanel->state.storedThresholdCurve = session().autoThresholdCurve;
        mainPanel->state.thresholdPreviewCurve = session().autoThresholdCurve;
    }
}

} // namespace

void collectParameters()
{
    // Fields without a control keep the value they had. The cast keeps the low 16 bits, so a
    // control reading 65537 would store 1.
    for (const ParameterField &field : parameterFields())
        if (const QWidget *control = controlOf(field))
            session().parameterFrame.*field.member = static_cast<uint16_t>(getInt(control));
    const auto threshold = static_cast<uint16_t>(getInt(mainPanel->video.SLIDEVideoThreshold));
    // Decided after the loop, which may just have changed videoThdMode. The slider's value goes to
    // the field of the mode now in force, and the other threshold is left alone.
    if (session().parameterFrame.videoThdMode == 0)
        session().parameterFrame.videoThdFix = threshold;
    else
        session().parameterFrame.videoThdAuto = threshold;
    recomputeFixedThresholdCurve();
}

void showParameters()
{
    // Correction comes first because all the steps below read the frame. showFrameFields must
    // precede showVideoThreshold and showInternalTrigger, which overwrite the slider and the
    // output mode it may have set.
    correctParameterFrame(session().parameterFrame, session().model.pixelCount);
    showFrameFields();
    showCalibrationValues();
    showVideoThreshold();
    showInternalTrigger();
    showDependentControls();
    showResolutionLine(session().parameterFrame.ccdOperationMode);
    // In the automatic mode showVideoThreshold does not compute the flat curve, so it is brought
    // up to date here for both modes.
    recomputeFixedThresholdCurve();
    setPositionBarRange(mainPanel->main.GRAPHData, 1.0, session().model.pixelCount);
    showMillimetreValues();
    showEvaluationWindow();
}

LinkOutcome getParameterFrame(uint16_t target)
{
    if (target == TARGET_FILE) {
        session().statusText = QStringLiteral("Parameter-frame received from file!");
    } else {
        // Returns before a control is touched, so a failed fetch leaves the pages showing the
        // earlier values.
        if (const LinkOutcome fetched = fetchFrame(target); !fetched.ok()) {
            showStatusLine(session().statusText);
            return fetched;
        }
        // Must run before showParameters, which draws the stored threshold curve.
        takeAutomaticThresholdCurve();
    }
    showParameters();
    if (target != TARGET_FILE)
        showSensorBaudRate();
    showStatusLine(session().statusText);
    return {};
}

LinkOutcome sendParameterFrame(uint16_t target)
{
    // The controls are not read here: collectParameters must have run before, as it does in the
    // SEND button's callback.
    const LinkOutcome outcome = requestParameterStore(target);
    if (outcome.ok())
        session().statusText = QStringLiteral("Transmission successful - Line Ok!");
    else
        setFailureStatus(outcome, LinkOperation::ParameterWrite);
    showStatusLine(session().statusText);
    return outcome;
}

void showFrameFields()
{
    // The baud rate is skipped here; getParameterFrame shows it separately after a fetch from the
    // sensor.
    for (const ParameterField &field : parameterFields())
        if (QWidget *control = controlOf(field); control && !isLinkBaudRate(field))
            setValue(control, session().parameterFrame.*field.member);
    // Sets the fixed threshold whatever the mode is; in showParameters the automatic value
    // replaces it afterwards if that mode is on.
    setValue(mainPanel->video.SLIDEVideoThreshold, session().parameterFrame.videoThdFix);
}
