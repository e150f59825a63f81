/*
 * Reads and writes the calibration record and erases pages of the sensor's XFLASH, each as one
 * order through transactOrder. Each operation puts a start text into statusText, runs the order,
 * then shows the result on the status line and returns the outcome. Only a successful read changes
 * the calibration values held in the session.
 */
#include "link/xflash.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/sensorLink.h"
#include "link/status.h"

#include <QString>

namespace
{

const QString kReadStartText = QStringLiteral("READ XF-PAGE1 calibration data ...");
const QString kWriteStartText = QStringLiteral("WRITE calibration-data to XFLASH ...");
const QString kOkSuffix = QStringLiteral(" -> Ok!");
const QString kInvalidPageText = QStringLiteral("Erase error: no valid XFLASH-Address");

// Counts in page steps from the first page, which is 0; two steps further on is page 2. The
// address must have passed isXflashPageAddress.
int pageNumberOf(uint16_t address)
{
    return (address - kXflashFirstPage) / kXflashPageStep;
}

} // namespace

LinkOutcome readCalibrationRecord()
{
    SensorSession &sensor = session();
    sensor.statusText = kReadStartText;
    const LinkOutcome outcome = transactOrder(ORDER_READ_CALIB, kXflashCalibPage);
    if (outcome.ok()) {
        sensor.calibrationData = unpackCalibrationData(rxDataSpan(kCalibrationRecordSize));
        // The slope is stored multiplied by 16384: a stored 8192 gives 0.5. The floating-point
        // divisor keeps the fraction.
        sensor.umPerPixel = sensor.calibrationData.umSlopeX16384 / 16384.0;
        sensor.statusText =
            QString::asprintf("Read XFLASH-ADDR: 0x%x ... Bytes OK: %i", unsigned{kXflashCalibPage},
                              static_cast<int>(kCalibrationRecordSize));
    } else {
        setFailureStatus(outcome, LinkOperation::CalibrationRead);
    }
    showStatusLine(sensor.statusText);
    return outcome;
}

LinkOutcome writeCalibrationRecord(const CalibrationData &record)
{
    // The session's calibrationData is not updated by a write; a caller that wants the new values
    // there must read or set them.
    const auto bytes = packCalibrationData(record);
    session().statusText = kWriteStartText;
    const LinkOutcome outcome = transactOrder(ORDER_WRITE_CALIB, kXflashCalibPage, bytes);
    if (outcome.ok())
        session().statusText += kOkSuffix;
    else
        setFailureStatus(outcome, LinkOperation::CalibrationWrite);
    showStatusLine(session().statusText);
    return outcome;
}

LinkOutcome eraseXflashPage(uint16_t address)
{
    // Checked before any order goes out, so a wrong address erases nothing. This refusal sets
    // statusText but leaves the status line alone.
    if (!isXflashPageAddress(address)) {
        session().statusText = kInvalidPageText;
        return {LinkResult::Refused};
    }
    session().statusText = QStringLiteral("Erase XFLASH-PAGE%1").arg(pageNumberOf(address));
    const LinkOutcome outcome = transactOrder(ORDER_XFLASH_ERASE, address);
    if (!outcome.ok()) {
        // The status text keeps the page's start text; only the line shows the failure.
        showStatusLine(
            failureStatus(outcome.result, LinkOperation::XflashErase, session().link.commType)
                .value_or(session().statusText));
        return outcome;
    }
    session().statusText += kOkSuffix;
    showStatusLine(session().statusText);
    return outcome;
}
