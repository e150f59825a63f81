#include "link/xflash.h"
#include "link/sensorSession.h"

#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/orders.h"
#include "link/sensorLink.h"
#include "link/status.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace
{

// The sensor takes and returns at most this many record bytes per exchange.
constexpr uint16_t kMaxRecordLength = 512;

const QString kReadStartText = QStringLiteral("READ XF-PAGE1 calibration data ...");
const QString kWriteStartText = QStringLiteral("WRITE calibration-data to XFLASH ...");
const QString kOkSuffix = QStringLiteral(" -> Ok!");
const QString kInvalidPageText = QStringLiteral("Erase error: no valid XFLASH-Address");

int pageNumberOf(uint16_t address)
{
    return (address - kXflashFirstPage) / kXflashPageStep;
}

} // namespace

int readCalibrationData(uint8_t *buffer, uint16_t length)
{
    buildFrame(ORDER_READ_CALIB, kXflashCalibPage, nullptr, 0);
    statusText = kReadStartText;
    const LinkOutcome outcome = transact(frame::kHeaderSize);
    if (outcome.ok()) {
        // rxFrame is cleared before every exchange: a short reply leaves zeros behind its data.
        const uint16_t copied = std::min(length, kMaxRecordLength);
        std::memcpy(buffer, rxData(), copied);
        statusText = QString::asprintf("Read XFLASH-ADDR: 0x%x ... Bytes OK: %i",
                                       unsigned{kXflashCalibPage}, int{copied});
    } else {
        setFailureStatus(outcome, LinkOperation::CalibrationRead);
    }
    showStatusLine(statusText);
    return outcome.ok() ? 1 : -1;
}

int writeCalibrationData(const uint8_t *record, uint16_t length)
{
    const uint16_t sent = std::min(length, kMaxRecordLength);
    buildFrame(ORDER_WRITE_CALIB, kXflashCalibPage, record, sent);
    statusText = kWriteStartText;
    const LinkOutcome outcome = transact(static_cast<uint16_t>(frame::kHeaderSize + sent));
    if (outcome.ok())
        statusText += kOkSuffix;
    else
        setFailureStatus(outcome, LinkOperation::CalibrationWrite);
    showStatusLine(statusText);
    return outcome.ok() ? 1 : -1;
}

int eraseXflashPage(uint16_t address)
{
    if (!isXflashPageAddress(address)) {
        statusText = kInvalidPageText;
        return -1;
    }
    statusText = QStringLiteral("Erase XFLASH-PAGE%1").arg(pageNumberOf(address));
    buildFrame(ORDER_XFLASH_ERASE, address, nullptr, 0);
    const LinkOutcome outcome = transact(frame::kHeaderSize);
    if (!outcome.ok()) {
        // The status text keeps the page's start text; only the line shows the failure.
        showStatusLine(
            failureStatus(outcome.result, LinkOperation::XflashErase, session().link.commType)
                .value_or(statusText));
        return -1;
    }
    statusText += kOkSuffix;
    showStatusLine(statusText);
    return 0;
}
