/*
 * Reacts to the controls of the parameter page: it holds the pixel inputs inside their limits,
 * shows them in millimetres, switches dependent controls and toggles the help boxes. Each callback
 * passes through helpOr, or through CC_ParameterHelp where there is only help to give. The
 * handlers write to controls and not to the session's frame; that is filled from the controls
 * later, by collectParameters. Limits and conversions come from the session's model, calibration
 * and frame, so these must be set before a value is edited.
 */
#include "params/parameterPage.h"
#include "link/sensorSession.h"

#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "core/parameterLimits.h"
#include "display/measurementDisplays.h"
#include "toolkit/controls.h"
#include "toolkit/parameterHelp.h"
#include "window/mainPanel.h"

#include <array>

namespace
{

// The first string is the control's name. The eleven names are the same as in
// parameterPageCallbacks, so a control added there needs its entry here too.
constexpr ParameterHelp kHelp[] = {
    {"DROPevalmode", 1, 20, 10,
     "EVALUATION-MODE:\nDrop-down element to select an\nevaluation mode at the sensor."},
    {"DROPintrgMode", 1, 20, 5,
     "INTERNAL-TRIGG-MODE:\nDrop-down element to select an\ninternal trigger mode at the sensor."},
    {"NUMtrgPix", 1, 20, 5,
     "MIN-TRIGGER-PIXEL:\nNumerical input to set the minimum \nnumber of dark-pixel for the "
     "internal-trigger \nevent at the sensor."},
    {"DROPpolarity", 1, 20, 10,
     "POLARITY:\nDrop-down element to change the polarity\n(0V,+24VDC) of the digital outputs "
     "OUTx,\nof the sensor."},
    {"DROPoutmode", 1, 20, 10,
     "OUT-MODE:\nDrop-down element to select a working mode\nfor the digital outputs "
     "OUT0,OUT1,(OUT2),\nof the sensor."},
    {"DROPaverage", 2, 20, 10,
     "AVERAGE:\nNumber of CCD-scans which are stored\nin a ring-buffer. On each "
     "main-loop-cycle\na mean-value is calculated out of the\nthe ring-buffer.\nThe switching "
     "frequency is not reduced!\nAveraging affects the analog output\nvoltage "
     "(lowpass-behaviour)."},
    {"DROPanaMode", 1, 20, 10,
     "ANALOG-OUT:\nDrop-down element to preset the mode\nof the analog output. The "
     "analog-output\nis connected to /pin8/red/8-pole socket."},
    {"DROPzoomMode", 1, 20, 10,
     "ZOOM-MODE:\nDrop-down element to preset the zoom \nmode of the analog output. \n"},
    {"NEDITToleranceUP", 1, 20, 10,
     "TOLERANCE-HIGH:\nNumerical input field to preset the upper\ntolerance limit in [pixel] at "
     "the hardware."},
    {"NEDITToleranceLO", 1, 20, 10,
     "TOLERANCE-LOW:\nNumerical input field to preset the lower\ntolerance limit in [pixel] at "
     "the sensor."},
    {"NEDITTeach", 1, 20, 5,
     "TEACH-VALUE [Pixel]:\nEdit-field to preset the pixel-position\nof the setpoint value == "
     "teach value."},
};

// In the internal trigger modes OUT0 is the trigger output: the two-output
// models name that item 3, the three-output models 1.
void applyTriggerMode(int mode)
{
    auto &para = mainPanel->para;
    const bool triggered = mode > 0;
    // The output mode is overwritten on each change of the trigger mode. With mode 2,
    // outputVariant 1 gets item 3 and another variant item 1; mode 0 gives item 0 on both.
    setValue(para.DROPoutmode, triggered ? (session().model.outputVariant == 1 ? 3 : 1) : 0);
    setDimmed(para.NUMtrgPix, !triggered);
    showIntTriggerGroup(triggered);
}

// Both displays take the same pixel value through the same conversion, so the main window and the
// parameter page agree. Callers pass the limited value, not the raw input.
void showMm(QWidget *mainDisplay, QWidget *pageDisplay, uint16_t pixels)
{
    setValue(mainDisplay, pixelsToMm(session().calibrationData, pixels));
    setValue(pageDisplay, pixelsToMm(session().calibrationData, pixels));
}

// The handler is a plain function pointer, so the lambdas passed in cannot capture. That is why
// they reach everything through mainPanel, session() and the control they are given.
int helpOr(QWidget *control, Event event, Event handled, void (*handle)(QWidget *))
{
    return handleOrToggleHelp(kHelp, control, event, handled, handle);
}

} // namespace

int CC_DROPintrgMode(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::ValueChanged,
                  [](QWidget *c) { applyTriggerMode(getInt(c)); });
}

int CC_DROPanaMode(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::Commit,
                  [](QWidget *c) { showAnalogOutputGroup(getInt(c) > 0); });
}

int CC_NEDITToleranceUP(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::ValueChanged, [](QWidget *c) {
        // The limit uses the teach value in the session's frame, which an edit in NEDITTeach does
        // not change until the controls are collected.
        const uint16_t v = limitUpperTolerance(getInt(c), session().parameterFrame.teachValue,
                                               session().model.pixelCount);
        // The limited value goes back into the input before the millimetres are shown, so pixels
        // and millimetres describe the same position.
        setValue(c, v);
        showMm(mainPanel->main.NUMTolUpperMm, mainPanel->para.NUMToleranceUPMm, v);
    });
}

int CC_NEDITToleranceLO(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::ValueChanged, [](QWidget *c) {
        // Unlike the upper limit this needs no pixel count: the teach value is the only bound
        // handed over.
        const uint16_t v = limitLowerTolerance(getInt(c), session().parameterFrame.teachValue);
        setValue(c, v);
        showMm(mainPanel->main.NUMTolLowerMm, mainPanel->para.NUMToleranceLOMm, v);
    });
}

int CC_NEDITTeach(QWidget *, QWidget *control, Event event)
{
    return helpOr(control, event, Event::Commit, [](QWidget *c) {
        // Bounded by the model's pixel count alone. The two tolerance inputs keep their values
        // here; each is limited by its own callback.
        const uint16_t v = limitTeachValue(getInt(c), session().model.pixelCount);
        setValue(c, v);
        setValue(mainPanel->para.NUMTeachValueMm, pixelsToMm(session().calibrationData, v));
    });
}

// Shared by six controls through the constants in the header; the control handed in tells
// toggleParameterHelp whose text to show. Events other than a right click are passed over.
int CC_ParameterHelp(QWidget *, QWidget *control, Event event)
{
    if (event == Event::RightClick)
        toggleParameterHelp(kHelp, control);
    return 0;
}

std::span<const CallbackEntry> parameterPageCallbacks()
{
    // The size must follow the entries: too many do not compile, too few leave empty entries with
    // null pointers at the end.
    static constexpr std::array<CallbackEntry, 11> table{{
        {"DROPevalmode", CC_DROPevalmode},
        {"DROPintrgMode", CC_DROPintrgMode},
        {"NUMtrgPix", CC_NUMtrgPix},
        {"DROPpolarity", CC_DROPpolarity},
        {"DROPoutmode", CC_DROPoutmode},
        {"DROPaverage", CC_DROPaverage},
        {"DROPanaMode", CC_DROPanaMode},
        {"DROPzoomMode", CC_DROPzoomMode},
        {"NEDITToleranceUP", CC_NEDITToleranceUP},
        {"NEDITToleranceLO", CC_NEDITToleranceLO},
        {"NEDITTeach", CC_NEDITTeach},
    }};
    return table;
}
