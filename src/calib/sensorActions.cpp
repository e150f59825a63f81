#include "calib/sensorActions.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/parameterFrame.h"
#include "display/positionBar.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/runState.h"
#include "link/status.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QString>

#include <array>

namespace
{

struct SensorAction {
    Order order;
    LinkOperation operation; // names the failure texts
    const char *startText;
};

constexpr SensorAction kTeach{ORDER_TEACH, LinkOperation::Teach, "TEACH new setpoint value ..."};
constexpr SensorAction kReset{ORDER_RESET_OUTPUTS, LinkOperation::ResetOutputs,
                              "RESET analog/digital output ..."};
constexpr SensorAction kThresholdToRam{ORDER_VTHD_TO_RAM, LinkOperation::VideoThresholdWrite,
                                       "SAVE video-threshold to RAM ..."};
constexpr SensorAction kThresholdToEeprom{ORDER_VTHD_TO_EEPROM, LinkOperation::VideoThresholdWrite,
                                          "SAVE video-threshold to EEPROM ..."};

// Where the teach cursor of the position bar sits on its 0..1 height.
constexpr int kTeachCursor = 1;
constexpr double kTeachCursorY = 0.75;

// Help boxes of the two buttons: placed right of and 10 above the button; the
// teach button's box starts a fixed 240 right of the button's left edge.
constexpr int kHelpRaise = 10;
constexpr int kTeachHelpOffset = 240;
constexpr int kResetHelpGap = 10;
constexpr const char *kTeachHelp =
    "TEACH-BUTTON:\nStart teach procedure at sensor.\nThe actual pixel-position == teach value";
constexpr const char *kResetHelp = "RESET-BUTTON:\nReset the actual maxima und minima\nvalues at "
                                   "the analog output of the sensor.\nNo software/hardware reset "
                                   "is done !";

// The request carries no data; statusText ends with " -> Ok!" or the failure text.
LinkOutcome exchange(const SensorAction &action, uint16_t param)
{
    session().statusText = QString::fromLatin1(action.startText);
    const LinkOutcome outcome = transactOrder(action.order, param);
    if (outcome.ok())
        session().statusText += QStringLiteral(" -> Ok!");
    else
        setFailureStatus(outcome, action.operation);
    return outcome;
}

LinkOutcome report(const LinkOutcome &outcome)
{
    showStatusLine(session().statusText);
    return outcome;
}

// The next SEND carries the taught set point; the next data record shown places
// the cursor anew.
void applyTeachValue(uint16_t teachValue)
{
    session().parameterFrame.teachValue = teachValue;
    setValue(mainPanel->para.NEDITTeach, teachValue);
    setValue(mainPanel->para.NUMTeachValueMm, pixelsToMm(session().calibrationData, teachValue));
    setPositionBarCursor(mainPanel->main.GRAPHData, kTeachCursor, teachValue, kTeachCursorY);
}

} // namespace

LinkOutcome teachSetpoint()
{
    const LinkOutcome outcome = exchange(kTeach, 0);
    // rxFrame is cleared before every exchange: a reply without data teaches 0.
    if (outcome.ok())
        applyTeachValue(frame::getU16(rxDataSpan(2), 0));
    return report(outcome);
}

LinkOutcome resetOutputs()
{
    return report(exchange(kReset, 0));
}

LinkOutcome storeVideoThresholdRam(uint16_t threshold)
{
    return report(exchange(kThresholdToRam, threshold));
}

LinkOutcome storeVideoThresholdEeprom(uint16_t threshold)
{
    return report(exchange(kThresholdToEeprom, threshold));
}

int CC_ButtonTeach(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    case Event::LeftClick:
        // A press released outside the button leaves the teach to the next loop.
        session().deferred.ask(DeferredRequest::Teach, [] { teachSetpoint(); });
        break;
    case Event::Commit:
        runOrDefer(DeferredRequest::Teach, [] { teachSetpoint(); });
        break;
    case Event::RightClick: {
        const QRect r = rectInWindow(control);
        toggleHelpBox(helpBox(control, 1),
                      QPoint(r.left() + kTeachHelpOffset, r.top() - kHelpRaise),
                      QString::fromLatin1(kTeachHelp));
        break;
    }
    default:
        break;
    }
    return 0;
}

int CC_ButtonReset(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    case Event::Commit:
        runOrDefer(DeferredRequest::Reset, [] { resetOutputs(); });
        break;
    case Event::RightClick: {
        const QRect r = rectInWindow(control);
        toggleHelpBox(helpBox(control, 1),
                      QPoint(r.left() + r.width() + kResetHelpGap, r.top() - kHelpRaise),
                      QString::fromLatin1(kResetHelp));
        break;
    }
    default:
        break;
    }
    return 0;
}

std::span<const CallbackEntry> sensorActionCallbacks()
{
    static constexpr std::array<CallbackEntry, 2> table{{
        {"ButtonTeach", CC_ButtonTeach},
        {"ButtonReset", CC_ButtonReset},
    }};
    return table;
}
