/*
 * Writes the session's current data record into the widgets of the main window, the parameter page
 * and the calibration steps. showDataRecord derives one tolerance band from the record and the
 * parameter frame and hands it, with the record, to the helpers for numbers, LEDs, colours and the
 * position bar. The queue and flush functions reach the same routine through a QueuedRedraw kept
 * in the window's state. The helpers go through mainPanel, so it must point to a window first.
 */
#include "display/measurementDisplays.h"
#include "link/sensorSession.h"

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/millimetres.h"
#include "core/parameterFrame.h"
#include "core/positionBarModel.h"
#include "core/toleranceBand.h"
#include "display/positionBar.h"
#include "display/unitSwitch.h"
#include "toolkit/controls.h"
#include "toolkit/queuedRedraw.h"
#include "window/mainPanel.h"

#include <QPointer>

namespace
{

constexpr unsigned int kInTolerance = 0x008000;
constexpr unsigned int kOutOfTolerance = 0xFF0000;
// The text on them: black reads at only 4.1:1 on the green, white at 5.1:1;
// on the red black reads at 5.3:1, white at 4.0:1.
constexpr unsigned int kTextInTolerance = 0xFFFFFF;
constexpr unsigned int kTextOutOfTolerance = 0x000000;
constexpr unsigned int kTriggered = 0xC0C0C0;
constexpr unsigned int kNotTriggered = 0xE0E0E0;

// An mmMode other than 1 gives the pixel count back unchanged. Millimetres come from the session's
// umPerPixel slope here, while showToleranceMm converts through the calibration data.
double inDisplayUnit(int pixels)
{
    return mainPanel->state.mmMode == 1 ? slopePixelsToMm(pixels, session().umPerPixel) : pixels;
}

void showValues(const DataRecord &r)
{
    auto &m = mainPanel->main;
    setValue(m.NUMEdgeLeft, r.eLeft);
    setValue(m.NUMEdgeRight, r.eRight);
    setValue(m.NUMMeasValuePixel, r.mValue);
    setValue(m.NUMDarkPixels, r.darkPixels);
    setValue(m.NUMMinValue, inDisplayUnit(r.minValue));
    setValue(m.NUMMaxValue, inDisplayUnit(r.maxValue));
    setValue(m.NUMMeasValue, inDisplayUnit(r.mValue));
    setValue(mainPanel->para.NEDITTeach, r.setPoint);
    // Built from the record's own micrometre value, so it stays in millimetres whatever mmMode
    // says.
    setValue(m.NUMMeasValueMm, sensorMicrometresToMm(r.mValUm));
}

void showStatusLeds(uint16_t statusBits)
{
    setValue(mainPanel->main.LEDStatus0, outputOn(statusBits, 0));
    setValue(mainPanel->main.LEDStatus1, outputOn(statusBits, 1));
}

// With the internal trigger off the trigger display keeps what it showed.
void showTrigger(const DataRecord &r, const ParameterFrame &f)
{
    if (f.intTriggerMode == 0)
        return;
    // Strictly more: with triggerPixel at 100, 100 dark pixels leave the LED off and 101 light it.
    const bool triggered = r.darkPixels > f.triggerPixel;
    setBackgroundColor(mainPanel->main.NUMDarkPixels, rgb(triggered ? kTriggered : kNotTriggered));
    setValue(mainPanel->main.LEDTrigger, triggered);
}

void showToleranceMm(const ToleranceBand &band)
{
    auto &m = mainPanel->main;
    auto &para = mainPanel->para;
    const auto mm = [](int pixels) {
        // The cast keeps the low 16 bits only, so a band limit has to lie within 0 to 65535.
        return pixelsToMm(session().calibrationData, static_cast<uint16_t>(pixels));
    };
    setValue(m.NUMTolUpperMm, mm(band.upperTolerance));
    setValue(para.NUMToleranceUPMm, mm(band.upperTolerance));
    setValue(m.NUMTolLowerMm, mm(band.lowerTolerance));
    setValue(para.NUMToleranceLOMm, mm(band.lowerTolerance));
    setValue(para.NUMTeachValueMm, mm(band.setPoint));
}

void showToleranceColour(const ToleranceBand &band, uint16_t mValue)
{
    // One comparison in pixels decides for both displays, so the millimetre and pixel values
    // cannot differ in colour.
    const bool inside = inTolerance(band, mValue);
    for (QWidget *display : {static_cast<QWidget *>(mainPanel->main.NUMMeasValueMm),
                             static_cast<QWidget *>(mainPanel->main.NUMMeasValuePixel)}) {
        setBackgroundColor(display, rgb(inside ? kInTolerance : kOutOfTolerance));
        setTextColor(display, rgb(inside ? kTextInTolerance : kTextOutOfTolerance));
    }
}

// The ticked calibration step follows the live value of the object in the beam.
void feedCalibrationSteps(uint16_t mValue)
{
    auto &c = mainPanel->calib;
    // The two ticks are tested separately; a step that is not ticked is left with the value it
    // took last.
    if (getInt(c.CheckStep1) == 1)
        setValue(c.NUMPixelObject1, mValue);
    if (getInt(c.CheckStep2) == 1)
        setValue(c.NUMPixelObject2, mValue);
}

// One per window, kept in its state: it goes with the window.
QueuedRedraw *recordDisplay()
{
    // The QPointer turns null once the window has deleted its child, and binding by reference
    // stores a new object back in the state.
    QPointer<QueuedRedraw> &redraw = mainPanel->state.redraws.record;
    if (!redraw)
        redraw = new QueuedRedraw(showDataRecord, mainPanel);
    return redraw;
}

} // namespace

void showAnalogOutputGroup(bool shown)
{
    auto &m = mainPanel->main;
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMMeasValue), static_cast<QWidget *>(m.NUMMinValue),
          static_cast<QWidget *>(m.NUMMaxValue), static_cast<QWidget *>(m.ButtonReset),
          static_cast<QWidget *>(m.DECOanalogOut1), static_cast<QWidget *>(m.DECOanalogOut2)})
        setShown(w, shown);
}

void showIntTriggerGroup(bool shown)
{
    auto &m = mainPanel->main;
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMDarkPixels), static_cast<QWidget *>(m.LEDTrigger),
          static_cast<QWidget *>(m.DECOintTrigger)})
        setShown(w, shown);
}

void showDataRecord()
{
    const DataRecord &r = session().dataRecord;
    const ParameterFrame &f = session().parameterFrame;
    // Worked out once per record, so the limits shown and the colour come from the same band.
    const ToleranceBand band = toleranceBand(r, f, session().model.pixelCount);
    showValues(r);
    showStatusLeds(r.statusBits);
    showTrigger(r, f);
    showToleranceMm(band);
    showToleranceColour(band, r.mValue);
    feedCalibrationSteps(r.mValue);
    showPositionBar(mainPanel->main.GRAPHData, positionBarModel(r, f, session().model));
}

void queueDataRecordDisplay()
{
    recordDisplay()->request();
}

void flushDataRecordDisplay()
{
    // With nothing queued the displays are left alone.
    if (recordDisplay()->pending())
        recordDisplay()->redrawNow();
}
