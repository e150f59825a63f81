/*
 * Moves the calibration record between the session, the page's fields and the sensor's flash, and
 * switches the page between a locked view and a service mode. Reading fills the session's record
 * and then the fields; writing erases the flash page, takes the fields into the record and
 * programs it. Edits and hardware defaults therefore stay in the fields until a write takes them
 * over. A right double click on the calibration text toggles the mode, which is kept in
 * calibLocked.
 */
#include "calib/calibDataPage.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hwdefines.h"
#include "link/identification.h"
#include "link/transport.h"
#include "link/xflash.h"
#include "toolkit/controls.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QTabWidget>

#include <array>

namespace
{

// Tab position within TABcalib, not within the main tab control.
constexpr int kCalibDataPageIndex = 1;
// The sensor needs a moment after erasing a flash page before it is programmed.
constexpr int kEraseSettleMs = 100;

// The lookup-table transfer would send this file; the program has no means to load one.
const QString calibFileName;

Ui::CalibPage &calib()
{
    return mainPanel->calib;
}

std::array<QWidget *, 4> xflashControls()
{
    auto &c = calib();
    return {c.WriteXFLASH, c.ReadXFLASH, c.RBTHeader, c.RBTLookup};
}

// The fields a service technician may change.
std::array<QWidget *, 5> editableFields()
{
    auto &c = calib();
    return {c.DROPhwtype, c.NUMSerNo, c.NUMUmOffset, c.NUMUmSlope, c.NUMUmRange};
}

std::array<QWidget *, 4> fixedFields()
{
    auto &c = calib();
    return {c.NUMXfSize, c.NUMXfDivisor, c.TEXTcalibFile, c.PICBTNcalibfile};
}

// A span accepts the control groups of four and of five alike. The arrays are temporaries that
// live until the call ends, so the span must not be stored.
void setAllDimmed(std::span<QWidget *const> controls, bool dimmed)
{
    for (QWidget *control : controls)
        setDimmed(control, dimmed);
}

void setAllShown(std::span<QWidget *const> controls, bool shown)
{
    for (QWidget *control : controls)
        setShown(control, shown);
}

// Sending or getting the parameter frame is locked while the record is edited.
void dimParameterTransfer(bool dimmed)
{
    setDimmed(mainPanel->main.BTNSend, dimmed);
    setDimmed(mainPanel->main.BTNGet, dimmed);
}

void enterServiceMode()
{
    mainPanel->state.calibLocked = 0;
    calib().TABcalib->setCurrentIndex(kCalibDataPageIndex);
    setAllShown(xflashControls(), true);
    // Shown with the other flash controls but kept dimmed, because there is no lookup table to
    // send.
    setDimmed(calib().RBTLookup, true);
    setShown(calib().modelInfoBox, false);
    setAllDimmed(editableFields(), false);
    setAllDimmed(fixedFields(), true);
    dimParameterTransfer(true);
}

void leaveServiceMode()
{
    mainPanel->state.calibLocked = 1;
    calib().TABcalib->setCurrentIndex(kCalibDataPageIndex);
    setAllShown(xflashControls(), false);
    setShown(calib().modelInfoBox, true);
    setAllDimmed(editableFields(), true);
    setAllDimmed(fixedFields(), true);
    // Leaving service mode must not enable Send and Get by itself: they stay dimmed while
    // sensorLocked is set.
    dimParameterTransfer(session().sensorLocked);
}

// The page's fields become the record; the slope is kept as micrometres per
// pixel x 16384 on the wire.
void takePageFields()
{
    auto &c = calib();
    CalibrationData &d = session().calibrationData;
    // The cast keeps the low 16 bits, so the field has to stay within 0 to 65535: 70000 would be
    // stored as 4464. The same holds for the size and the divisor below.
    d.serNo = static_cast<uint16_t>(getInt(c.NUMSerNo));
    d.hwType = ringValue(c.DROPhwtype);
    d.umOffset = getInt(c.NUMUmOffset);
    d.umRange = getInt(c.NUMUmRange);
    d.xfSize = static_cast<uint16_t>(getInt(c.NUMXfSize));
    d.xfDivisor = static_cast<uint16_t>(getInt(c.NUMXfDivisor));
    // The session keeps the slope as entered for the displays, while the record gets the scaled
    // integer: 2.5 becomes 40960.
    session().umPerPixel = getValue(c.NUMUmSlope);
    d.umSlopeX16384 = slopeToX16384(session().umPerPixel);
}

// Flash can only clear bits: page 1 is erased before the record is programmed.
void writeRecordFromPage()
{
    const LinkOutcome erased = eraseXflashPage(kXflashCalibPage);
    delayMs(kEraseSettleMs);
    // After a failed erase nothing is programmed, and the session's record keeps its old values
    // because the fields have not been taken yet.
    if (!erased.ok())
        return;
    takePageFields();
    writeCalibrationRecord(session().calibrationData);
    setValue(calib().NUMCalSlope, session().umPerPixel);
}

// Runs after a change of either selection, so that Write is available only while the header or the
// lookup table is chosen.
void dimWriteWhenNothingSelected()
{
    auto &c = calib();
    const bool nothingSelected = getInt(c.RBTHeader) == 0 && getInt(c.RBTLookup) == 0;
    setDimmed(c.WriteXFLASH, nothingSelected);
}

} // namespace

// Overwrites the fields with the session's record, so edits not yet written to the sensor are
// lost.
void showCalibrationDataPage()
{
    auto &c = calib();
    const CalibrationData &d = session().calibrationData;
    setValue(c.NUMSerNo, d.serNo);
    setValue(c.DROPhwtype, d.hwType);
    setValue(c.NUMUmOffset, d.umOffset);
    // The divisor is floating point to keep the fraction: 40960 shows as 2.5, where an integer
    // division would give 2.
    setValue(c.NUMUmSlope, d.umSlopeX16384 / 16384.0);
    setValue(c.NUMUmRange, d.umRange);
    setValue(c.NUMXfDivisor, d.xfDivisor);
    setValue(c.NUMXfSize, d.xfSize);
}

// Changes fields only, not the session's record, and leaves the serial number alone. The slope
// goes to two fields so that both show the same value.
void applyHardwareTypeDefaults(int32_t hwType)
{
    auto &c = calib();
    const HardwareTypeDefaults defaults = hardwareTypeDefaults(hwType);
    setValue(c.NUMXfSize, defaults.xfSize);
    setValue(c.NUMXfDivisor, defaults.xfDivisor);
    setValue(c.NUMUmOffset, defaults.umOffset);
    setValue(c.NUMUmSlope, defaults.slopeUmPerPixel);
    setValue(c.NUMCalSlope, defaults.slopeUmPerPixel);
    setValue(c.NUMUmRange, defaults.umRange);
}

int CC_ReadXFLASH(QWidget *, QWidget *, Event event)
{
    if (event != Event::Commit)
        return 0;
    // A failed read leaves the fields as they were.
    if (!readCalibrationRecord().ok())
        return 0;
    setValue(calib().NUMCalSlope, session().umPerPixel);
    setValue(calib().NUMCalOffset, session().calibrationData.umOffset);
    showCalibrationDataPage();
    return 0;
}

int CC_WriteXFLASH(QWidget *, QWidget *, Event event)
{
    if (event != Event::Commit)
        return 0;
    // Both selections are read before the erase and its wait, so a change made meanwhile can't
    // affect this write.
    const bool header = getInt(calib().RBTHeader) != 0;
    const bool lookup = getInt(calib().RBTLookup) != 0;
    if (header)
        writeRecordFromPage();
    // Choosing the lookup table only brings up this message; no table is sent. With both selected,
    // the header has been handled by then.
    if (lookup)
        messagePopup(QStringLiteral("Info"), QStringLiteral("No valid calibration file selected!"));
    return 0;
}

int CC_RBTHeader(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit)
        dimWriteWhenNothingSelected();
    return 0;
}

int CC_RBTLookup(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit)
        dimWriteWhenNothingSelected();
    return 0;
}

int CC_PICBTNcalibfile(QWidget *, QWidget *, Event event)
{
    if (event != Event::Commit)
        return 0;
    // Shows the file name and then reloads the fields from the session's record, which drops
    // pending edits.
    setText(calib().TEXTcalibFile, calibFileName);
    showCalibrationDataPage();
    return 0;
}

int CC_DROPhwtype(QWidget *, QWidget *control, Event event)
{
    if (event == Event::Commit)
        applyHardwareTypeDefaults(getInt(control));
    return 0;
}

int CC_TEXTcalibration(QWidget *panel, QWidget *, Event event)
{
    if (event != Event::RightDoubleClick)
        return 0;
    // Only the value 1 counts as locked; any other value leads back to the locked view.
    if (windowOf(panel).state.calibLocked == 1)
        enterServiceMode();
    else
        leaveServiceMode();
    return 0;
}

std::span<const CallbackEntry> calibDataPageCallbacks()
{
    // The returned span points into this table, so it must be static to outlive the call.
    static constexpr std::array<CallbackEntry, 7> table{{
        {"ReadXFLASH", CC_ReadXFLASH},
        {"WriteXFLASH", CC_WriteXFLASH},
        {"RBTHeader", CC_RBTHeader},
        {"RBTLookup", CC_RBTLookup},
        {"PICBTNcalibfile", CC_PICBTNcalibfile},
        {"DROPhwtype", CC_DROPhwtype},
        {"TEXTcalibration", CC_TEXTcalibration},
    }};
    return table;
}
