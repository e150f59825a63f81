#include "calib/twoObjectCalibration.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/calibrationFit.h"
#include "core/dataRecord.h"
#include "core/hwdefines.h"
#include "display/measurementDisplays.h"
#include "display/runLoop.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/runState.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <vector>

namespace
{

// The sensor switches into calibration mode before the first record is asked for.
constexpr int kModeSwitchMs = 200;

struct CommandText {
    uint16_t param;
    const char *startText;
};

CommandText commandOf(uint16_t mode)
{
    switch (mode) {
    case CALIB_START:
        return {CALIB_START, "START calibration ..."};
    case CALIB_STORE:
        return {CALIB_STORE, "SAVE calibration ..."};
    default:
        return {CALIB_STOP, "STOP calibration ..."};
    }
}

// One calibration step; step 2 mirrors step 1 with the roles exchanged.
struct Step {
    QCheckBox *check;
    QSpinBox *diameter;
    QPushButton *accept;
    QCheckBox *otherCheck;
    QPushButton *otherAccept;
    // References into mainPanel->state, so what a callback writes here outlives the Step itself,
    // which is built anew for each callback.
    CalibPoint &point;
    uint16_t &accepted;
};

Step step1()
{
    auto &c = mainPanel->calib;
    TwoObjectCalibState &s = mainPanel->state.twoObject;
    return {c.CheckStep1,          c.NUMDiameter1, c.ButtonAcceptObject1, c.CheckStep2,
            c.ButtonAcceptObject2, s.points[0],    s.object1Accepted};
}

Step step2()
{
    auto &c = mainPanel->calib;
    TwoObjectCalibState &s = mainPanel->state.twoObject;
    return {c.CheckStep2,          c.NUMDiameter2, c.ButtonAcceptObject2, c.CheckStep1,
            c.ButtonAcceptObject1, s.points[1],    s.object2Accepted};
}

// The command of `mode` as the request a loop serves: it sends it at the end of its cycle.
DeferredRequests::Action calibrationCommand(uint16_t mode)
{
    return [mode] { sendCalibrationCommand(mode); };
}

void tickStep(const Step &s)
{
    setValue(s.otherCheck, 0);
    setDimmed(s.accept, false);
    setDimmed(s.otherAccept, true);
    runOrDefer(DeferredRequest::CalibStart, calibrationCommand(CALIB_START));
    delayMs(kModeSwitchMs);
    // The live pixel value of the object shows in the run loop.
    if (session().runState == RUN_IDLE)
        runLoop();
}

// A running loop sends the stop and ends after its cycle; without one the stop
// waits for the next loop, which sends it after its first record and ends.
void untickStep()
{
    setDimmed(mainPanel->calib.ButtonAcceptObject1, true);
    setDimmed(mainPanel->calib.ButtonAcceptObject2, true);
    session().deferred.ask(DeferredRequest::CalibStop, calibrationCommand(CALIB_STOP));
    session().runState = RUN_IDLE;
}

// The box's new state, not the event, tells start from stop. The Step passed in is a temporary of
// the calling callback and stays valid through the whole run loop that tickStep may enter.
int stepChanged(const Step &s, Event event)
{
    if (event != Event::ValueChanged)
        return 0;
    if (getInt(s.check) == 1)
        tickStep(s);
    else
        untickStep();
    return 0;
}

// Takes the pixel value of the last data record and the entered diameter as this step's point. It
// relies on the press in acceptClicked having told the loop to end, so that the point matches the
// record the user saw.
void acceptObject(const Step &s)
{
    s.accepted = 1;
    const auto diameter = static_cast<uint32_t>(getValue(s.diameter));
    s.point =
        CalibPoint{static_cast<double>(session().dataRecord.mValue), static_cast<double>(diameter)};
    // The step's box is redrawn once per screen refresh: before it stops
    // following, it shows the record accepted, not one a refresh older.
    flushDataRecordDisplay();
    session().deferred.ask(DeferredRequest::CalibStop, calibrationCommand(CALIB_STOP));
    setDimmed(mainPanel->calib.ButtonDoFit, false);
    setDimmed(s.accept, true);
    setValue(s.check, 0);
}

int acceptClicked(const Step &s, Event event)
{
    switch (event) {
    // The press only ends the loop; the release inside the button brings Commit, which takes the
    // point. A press released outside accepts nothing.
    case Event::LeftClick:
        // The running loop ends after its current cycle; the record it shows
        // last is the one accepted.
        session().runState = RUN_IDLE;
        break;
    case Event::Commit:
        acceptObject(s);
        break;
    default:
        break;
    }
    return 0;
}

void freeStepBoxes()
{
    for (QCheckBox *box : {mainPanel->calib.CheckStep1, mainPanel->calib.CheckStep2}) {
        setDimmed(box, false);
        setValue(box, 0);
    }
}

void fitCalibrationLine()
{
    auto &c = mainPanel->calib;
    TwoObjectCalibState &s = mainPanel->state.twoObject;
    // The origin stands in for an object not yet accepted in this fit only: an
    // accepted point is kept for the next CALC.
    const CalibPoints points = fitPoints(s.points, s.object1Accepted != 0, s.object2Accepted != 0);
    const std::optional<CalibLine> line = fitLine(points);
    if (line && !recordLine(*line)) {
        // Clamped or cut to 0, the sensor would get a line nobody fitted.
        session().statusText =
            QStringLiteral("CALC: SLOPE %1 \u00B5m/pixel, OFFSET %2 \u00B5m cannot be stored "
                           "at the sensor - not taken!")
                .arg(line->slope, 0, 'g', 9)
                .arg(line->intercept, 0, 'f', 0);
        showStatusLine(session().statusText);
        return;
    }
    if (line) {
        s.fit = *line;
    } else {
        session().statusText = QStringLiteral(
            "CALC: both objects at the same pixel value - previous SLOPE and OFFSET kept!");
        showStatusLine(session().statusText);
    }
    setValue(c.NUMCalSlope, s.fit.slope);
    setValue(c.NUMCalOffset, recordLine(s.fit).value_or(RecordLine{}).offsetUm);
    setDimmed(c.ButtonSaveCalValues, false);
    setDimmed(c.ButtonDoFit, true);
}

// The values go to the sensor's working line only; its XFLASH record is
// written from the calibration data page.
void storeCalibrationValues()
{
    // The record is filled before the command is asked for, because sendCalibrationCommand reads
    // slope and offset from it at the moment of sending. The fields are the source, so a value
    // changed there after the fit is the one stored.
    auto &c = mainPanel->calib;
    session().calibrationData.umOffset = getInt(c.NUMCalOffset);
    session().calibrationData.umSlopeX16384 = slopeToX16384(getValue(c.NUMCalSlope));
    // Back from the fixed-point value to a number: 81920 / 16384.0 is 5.0. The fields thus show
    // the slope the sensor gets, in steps of 1/16384, and not the finer figure of the fit.
    const double slope = session().calibrationData.umSlopeX16384 / 16384.0;
    for (QWidget *offset : std::initializer_list<QWidget *>{c.NUMCalOffset, c.NUMUmOffset})
        setValue(offset, session().calibrationData.umOffset);
    for (QWidget *slopeDisplay : std::initializer_list<QWidget *>{c.NUMCalSlope, c.NUMUmSlope})
        setValue(slopeDisplay, slope);
    runOrDefer(DeferredRequest::CalibStore, calibrationCommand(CALIB_STORE));
    freeStepBoxes();
}

void discardCalibration()
{
    auto &c = mainPanel->calib;
    runOrDefer(DeferredRequest::CalibStop, calibrationCommand(CALIB_STOP));
    for (QWidget *button : {c.ButtonAcceptObject1, c.ButtonAcceptObject2, c.ButtonDoFit})
        setDimmed(button, true);
    freeStepBoxes();
}

// Help boxes of the steps page: right of the control by dx, below its top by dy.
struct StepHelp {
    const char *control;
    int dx;
    int dy;
    const char *text;
};

constexpr std::array<StepHelp, 4> kStepHelp{{
    {"CheckStep1", 160, 90,
     "DIAMETER-1 CHECK\nStart calibration with object1:\nPlace object1 in light-meas. section "
     "\nEnter diameter and push Accept.\n"},
    {"CheckStep2", 160, 100,
     "DIAMETER-2 CHECK\nStart calibration with object2:\nPlace object1 in light-meas. section "
     "\nEnter diameter and push Accept.\n"},
    {"ButtonDoFit", 50, 100,
     "CALC\nCalculate two-point calibration values:\nSLOPE [µm/pixel] and Offset[µm]. \nPush "
     "WRITE-XF button to strore at sensor."},
    {"ButtonSaveCalValues", 50, 80,
     "WRITE-XF\nWrite two-point calibration values:\nSLOPE [µm/pixel] and Offset[µm]. \nto "
     "non-volatile EEPROM-memory at sensor."},
}};

// Finds the help entry by the control's object name, so the names in kStepHelp must match those of
// the window; a control without an entry shows nothing.
void toggleStepHelp(const QWidget *control)
{
    for (const StepHelp &help : kStepHelp) {
        if (control->objectName() != QLatin1String(help.control))
            continue;
        const QRect r = rectInWindow(control);
        // For ButtonDoFit at left 200, top 300 and width 80 the box opens at x = 200 + 80 + 50 =
        // 330 and y = 300 + 100 = 400. The text is read as UTF-8 because of the µ in it.
        toggleHelpBox(helpBox(control, 1),
                      QPoint(r.left() + r.width() + help.dx, r.top() + help.dy),
                      QString::fromUtf8(help.text));
        return;
    }
}

} // namespace

LinkOutcome sendCalibrationCommand(uint16_t mode)
{
    const CommandText command = commandOf(mode);
    // Copied now: a later edit of the record does not change the frame.
    const std::vector<uint8_t> data =
        command.param == CALIB_STORE ? calibrationStoreData(session().calibrationData.umSlopeX16384,
                                                            session().calibrationData.umOffset)
                                     : std::vector<uint8_t>{};
    session().statusText = QString::fromLatin1(command.startText);
    const LinkOutcome outcome = transactOrder(ORDER_CALIBRATION, command.param, data);
    if (outcome.ok())
        session().statusText += QStringLiteral(" -> Ok!");
    else
        setFailureStatus(outcome, LinkOperation::Command);
    showStatusLine(session().statusText);
    return outcome;
}

int CC_CheckStep1(QWidget *, QWidget *control, Event event)
{
    if (event == Event::RightClick)
        toggleStepHelp(control);
    return stepChanged(step1(), event);
}

int CC_CheckStep2(QWidget *, QWidget *control, Event event)
{
    if (event == Event::RightClick)
        toggleStepHelp(control);
    return stepChanged(step2(), event);
}

int CC_ButtonAcceptObject1(QWidget *, QWidget *, Event event)
{
    return acceptClicked(step1(), event);
}

int CC_ButtonAcceptObject2(QWidget *, QWidget *, Event event)
{
    return acceptClicked(step2(), event);
}

int CC_ButtonDoFit(QWidget *, QWidget *control, Event event)
{
    if (event == Event::Commit)
        fitCalibrationLine();
    else if (event == Event::RightClick)
        toggleStepHelp(control);
    return 0;
}

int CC_ButtonSaveCalValues(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    // The press only announces the store. The Commit that follows does the work, and the command's
    // own text replaces this one when it is sent.
    case Event::LeftClick:
        session().statusText = QStringLiteral("STORE new calibration values ...");
        showStatusLine(session().statusText);
        break;
    case Event::Commit:
        storeCalibrationValues();
        break;
    case Event::RightClick:
        toggleStepHelp(control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_CBTNDiscardCalib(QWidget *, QWidget *, Event event)
{
    if (event == Event::LeftClick)
        showStatusLine(QStringLiteral("STOP calibration..."));
    else if (event == Event::Commit)
        discardCalibration();
    return 0;
}

std::span<const CallbackEntry> twoObjectCalibrationCallbacks()
{
    static constexpr std::array<CallbackEntry, 7> table{{
        {"CheckStep1", CC_CheckStep1},
        {"CheckStep2", CC_CheckStep2},
        {"ButtonAcceptObject1", CC_ButtonAcceptObject1},
        {"ButtonAcceptObject2", CC_ButtonAcceptObject2},
        {"ButtonDoFit", CC_ButtonDoFit},
        {"ButtonSaveCalValues", CC_ButtonSaveCalValues},
        {"CBTNDiscardCalib", CC_CBTNDiscardCalib},
    }};
    return table;
}
