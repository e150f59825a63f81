/*
 * Connects the controls of the video page to the session, the sensor link and the video graph.
 * Each callback hands its event to helpOr, or directly to the help table, so one event runs the
 * control's action and a right click toggles its help. Threshold work moves between three curves
 * in the panel state: a fixed one, a preview that follows the slider, and the stored one, which
 * storeThreshold replaces with the preview and then with the curve fetched from the sensor. The
 * percentages in the session's parameter frame are what the slider returns to on a mode change.
 */
#include "video/videoPage.h"
#include "link/sensorSession.h"

#include "calib/sensorActions.h"
#include "codec/orders.h"
#include "core/hardwareInfo.h"
#include "core/modelTable.h"
#include "core/parameterFrame.h"
#include "display/videoData.h"
#include "display/videoGraph.h"
#include "link/runState.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "toolkit/parameterHelp.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QSlider>
#include <QStringList>

#include <array>

namespace
{

// The first field must equal the control's object name, or the right click finds no row.
// SLIDEpower's box opens 160 pixels right of the slider and 10 above its top.
constexpr ParameterHelp kHelp[] = {
    {"SLIDEpower", 1, 160, 10,
     "POWER:\nWith this slider, the power of the light-\nsource at the sensor can be set."},
    {"DROPopMode", 1, 20, 10,
     "CCD-OPERATION-MODE:\nWith this binary-switch the operation mode of\nthe ccd-cmos receiver "
     "is set."},
    {"DROPhardware", 1, 20, 10,
     "HARDWARE OPERATION-MODE:\nDrop-down element to enable or disable \nharware components "
     "e.g. the button or\npotentiometer at the sensor-housing."},
    {"DROP_FilterType", 1, 20, 10,
     "SMOOTH-VIDEO-SIGNAL:\nActivate/Deactivate digital filtering of the\nvideo-signal. A moving "
     "average of n-th\norder is applied to the video-data."},
    {"DROP_TrigMode", 1, 20, 10,
     "EXT-IN0-TRIG-MODE:\nSelect a working-mode at K-ZIR-sensor\nfor external IN0 digital input "
     "<pin3> wire of \n8-pole. female connector."},
    {"SLIDEVideoThreshold", 1, 45, 10,
     "V-THD:\nWith this slider, the video-threshold for\nthe calculation of the edges can be "
     "set.\nIt is displayed by the green horiz. line!"},
    {"DROPvthdmode", 1, 20, 10,
     "VIDEO-THD-MODE:\nFIXED: Horizontal video-threshold is used. \nAUTO:  Video-threshold is "
     "calculated from\nthe intensity profile."},
    {"CBTNSaveThreshold", 1, 165, 10,
     "REFRESH VIDEO-THD:\nWith this button the actual video-threshold\nis stored to the EEPROM "
     "of the sensor.\nATTENTION: LIGHT-MEASURING \nSECTION MUST BE FREE !"},
    {"BINSWTarget", 1, 55, 10,
     "TARGET SWITCH\nSelect storage location for video-threshold.\nRAM:    store in volatile RAM "
     "memory.\nEEPROM: store in nonvolatile EEPROM."},
};

// Counted from zero, so this is the fourth line of the model info box.
constexpr int kResolutionLineIndex = 3;
constexpr int kThresholdFixed = 0;
// Compared with the value BINSWTarget reads as, which comes from its onValue and offValue
// properties when it has both.
constexpr int kTargetRam = 1;
// Time the sensor is given to compute the curve of a newly stored threshold
// before it is asked for it.
constexpr int kStoreSettleMs = 200;
constexpr int kCurvePoints = 256;

QString withLineReplaced(const QString &text, int index, const QString &line)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    while (lines.size() <= index)
        lines.append(QString());
    lines[index] = line;
    return lines.join(QLatin1Char('\n'));
}

bool fixedThresholdMode()
{
    return getInt(mainPanel->video.DROPvthdmode) == kThresholdFixed;
}

void drawVideoGraph(const Curve &threshold)
{
    plotVideo(session().videoProfile, threshold, session().model.videoXPositions, kCurvePoints);
}

void showVideoGraph()
{
    setShown(mainPanel->main.GRAPHVideo, true);
    setShown(mainPanel->main.GRAPHRaw, false);
}

// The sensor's automatic curve becomes the stored one; a failed fetch keeps
// what was stored and leaves its message in statusText only.
bool takeSensorCurve()
{
    if (!fetchVideo(kVideoParamAutoThreshold).ok())
        return false;
    mainPanel->state.storedThresholdCurve = session().autoThresholdCurve;
    return true;
}

// Draws what the given percentage would mean, without sending it or writing it to the parameter
// frame. In fixed mode that is a flat line derived from videoMax; otherwise it is a curve scaled
// from the current profile, plotted together with the stored curve for comparison.
void previewThreshold(uint16_t percent)
{
    showVideoGraph();
    PanelState &state = mainPanel->state;
    if (fixedThresholdMode()) {
        state.fixedThresholdCurve = flatCurve(session().model.videoMax, percent);
        drawVideoGraph(state.fixedThresholdCurve);
        return;
    }
    state.thresholdPreviewCurve = scaledCurve(session().videoProfile, percent);
    plotVideoWithPreview(session().videoProfile, state.storedThresholdCurve,
                         state.thresholdPreviewCurve, session().model.videoXPositions,
                         kCurvePoints);
}

// The slider returns to the frame's percentage of the chosen mode: a position
// not yet sent is dropped.
void switchThresholdMode(int mode)
{
    auto &video = mainPanel->video;
    PanelState &state = mainPanel->state;
    if (mode == kThresholdFixed) {
        setDimmed(video.CBTNSaveThreshold, true);
        state.fixedThresholdCurve =
            flatCurve(session().model.videoMax, session().parameterFrame.videoThdFix);
        // setValue blocks the slider's signals, so the readout connected to valueChanged does not
        // run and is refreshed by the next call.
        setValue(video.SLIDEVideoThreshold, session().parameterFrame.videoThdFix);
        showThresholdReadout();
        drawVideoGraph(state.fixedThresholdCurve);
        return;
    }
    // A running loop owns the link; its end enables the button for AUTO mode.
    setDimmed(video.CBTNSaveThreshold, session().runState != RUN_IDLE);
    setValue(video.SLIDEVideoThreshold, session().parameterFrame.videoThdAuto);
    showThresholdReadout();
    const bool twoLevel = getValue(mainPanel->main.TOGGButtonRaw) != 0;
    drawVideoGraph(twoLevel ? state.thresholdPreviewCurve : state.storedThresholdCurve);
}

// Runs the whole store sequence: confirm, take over the preview, send the percentage, wait, then
// fetch the sensor's curve. Answering no leaves the curves, the parameter frame and the sensor as
// they were.
void storeThreshold()
{
    showVideoGraph();
    if (!confirmPopup(QStringLiteral("ATTENTION!"),
                      QStringLiteral("Laser-Light measureing section must be uncovered!")))
        return;
    // Done before the fetch, so if that fails the stored curve is the preview the user has
    // confirmed.
    mainPanel->state.storedThresholdCurve = mainPanel->state.thresholdPreviewCurve;
    // switchThresholdMode dims the save button in fixed mode, so the slider position stored here
    // is a percentage for AUTO mode.
    const auto percent = static_cast<uint16_t>(getInt(mainPanel->video.SLIDEVideoThreshold));
    // Keeps the frame in step with the sensor, so that a later switch back to AUTO returns the
    // slider to this percentage.
    session().parameterFrame.videoThdAuto = percent;
    if (getInt(mainPanel->video.BINSWTarget) == kTargetRam)
        storeVideoThresholdRam(percent);
    else
        storeVideoThresholdEeprom(percent);
    // Must stay between storing and fetching, or the fetch could return the curve of the previous
    // threshold.
    delayMs(kStoreSettleMs);
    if (takeSensorCurve())
        drawVideoGraph(mainPanel->state.storedThresholdCurve);
}

int helpOr(QWidget *control, Event event, Event handled, void (*handle)(QWidget *))
{
    // The handler is a plain function pointer, so the lambdas passed in cannot capture anything
    // and get the control as their argument.
    return handleOrToggleHelp(kHelp, control, event, handled, handle);
}

} // namespace

int CC_DROPopMode(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::ValueChanged, [](QWidget *c) {
        // For other families the operation mode does not change the resolution line, so the box is
        // left alone.
        if (familySwitchesResolution(session().hardwareInfo.familyCode))
            showResolutionLine(static_cast<uint16_t>(getInt(c)));
    });
}

int CC_DROPhardware(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::Commit,
                  [](QWidget *c) { showToleranceInputs(getInt(c)); });
}

// A left click in AUTO mode refreshes the stored curve first, so the preview drawn on commit is
// compared with the sensor's present curve. The click is not the handled event, so helpOr then
// does nothing with it.
int CC_SLIDEVideoThreshold(QWidget *, QWidget *control, Event event)
{
    // While a loop owns the link a fetch here would share the receive buffer
    // with the loop's own exchange; the loop keeps the graph current anyway.
    if (event == Event::LeftClick && !fixedThresholdMode() && session().runState == RUN_IDLE)
        takeSensorCurve();
    return helpOr(control, event, Event::Commit,
                  [](QWidget *c) { previewThreshold(static_cast<uint16_t>(getInt(c))); });
}

int CC_DROPvthdmode(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::Commit,
                  [](QWidget *c) { switchThresholdMode(getInt(c)); });
}

int CC_CBTNSaveThreshold(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::Commit, [](QWidget *) { storeThreshold(); });
}

int CC_VideoPageHelp(QWidget *, QWidget *control, Event event)
{
    if (event == Event::RightClick)
        toggleParameterHelp(kHelp, control);
    return 0;
}

void showToleranceInputs(int hardwareMode)
{
    // Modes 1 and 3 take the tolerances from the potentiometer at the housing.
    const bool tolerancesFromHardware = hardwareMode == 1 || hardwareMode == 3;
    // Both limits are switched together, and any mode other than 1 and 3 makes them editable
    // again.
    setDimmed(mainPanel->para.NEDITToleranceUP, tolerancesFromHardware);
    setDimmed(mainPanel->para.NEDITToleranceLO, tolerancesFromHardware);
}

void showResolutionLine(uint16_t ccdOperationMode)
{
    // Reads the whole text back and replaces one line, so the other model details in the box
    // survive.
    QWidget *box = mainPanel->calib.modelInfoBox;
    setText(box,
            withLineReplaced(getText(box), kResolutionLineIndex, resolutionLine(ccdOperationMode)));
}

// The slider's position rather than its value: while it is dragged the value
// changes only when it is let go.
void showThresholdReadout()
{
    auto &video = mainPanel->video;
    const auto percent = static_cast<uint16_t>(video.SLIDEVideoThreshold->sliderPosition());
    setText(video.TEXTVideoThreshold,
            thresholdReadout(percent, fixedThresholdMode(), session().model.videoMax));
}

void installThresholdReadout()
{
    QSlider *slider = mainPanel->video.SLIDEVideoThreshold;
    // sliderMoved covers dragging, valueChanged covers the released slider and the keyboard. With
    // the slider as context object, both connections end when it is destroyed.
    QObject::connect(slider, &QAbstractSlider::sliderMoved, slider, showThresholdReadout);
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, showThresholdReadout);
    // Fills in the text for the starting position, for which no signal arrives.
    showThresholdReadout();
}

std::span<const CallbackEntry> videoPageCallbacks()
{
    // Static, because the returned span only points at the table and must stay valid after the
    // call. The size is written out: a tenth row needs it raised, and removing a row without
    // lowering it leaves an empty entry at the end.
    static constexpr std::array<CallbackEntry, 9> table{{
        {"SLIDEpower", CC_SLIDEpower},
        {"DROPopMode", CC_DROPopMode},
        {"DROPhardware", CC_DROPhardware},
        {"DROP_FilterType", CC_DROP_FilterType},
        {"DROP_TrigMode", CC_DROP_TrigMode},
        {"SLIDEVideoThreshold", CC_SLIDEVideoThreshold},
        {"DROPvthdmode", CC_DROPvthdmode},
        {"CBTNSaveThreshold", CC_CBTNSaveThreshold},
        {"BINSWTarget", CC_BINSWTarget},
    }};
    return table;
}
