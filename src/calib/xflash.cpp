/*
 * Reads and writes the calibration record in the sensor's XFLASH and erases single pages, one
 * request and reply at a time. A frame is built first, then transact exchanges it, and the outcome
 * goes to the status line. The reply is read from the shared receive buffer straight after the
 * exchange, before another one clears it.
 */
#include "calib/xflash.h"

#include "link/com232.h"
#include "link/orders.h"
#include "link/sensorLink.h"
#include "link/status.h"

#include <QString>

#include <algorithm>
#include <cstring>

int calibLocked = 1;

namespace
{

// The sensor takes and returns at most this many record bytes per exchange.
constexpr uint16_t kMaxRecordLength = 512;

const QString kReadStartText = QStringLiteral("READ XF-PAGE1 calibration data ...");
const QString kWriteStartText = QStringLiteral("WRITE calibration-data to XFLASH ...");
const QString kOkSuffix = QStringLiteral(" -> Ok!");
const QString kInvalidPageText = QStringLiteral("Erase error: no valid XFLASH-Address");

QString linkFailureText(const char *operationPrefix)
{
    const char *reason =
        sensorLink.commType == COMM_TCP ? "Timeout TCP-Server-error!" : "Timeout RS232-Line!";
    return QLatin1String(operationPrefix) + QLatin1String(reason);
}

// Counts from 0 at the first page; only sensible for an address that isXflashPageAddress has
// accepted.
int pageNumberOf(uint16_t address)
{
    return (address - kXflashFirstPage) / kXflashPageStep;
}

} // namespace

// On success buffer receives at most 512 bytes and anything beyond stays as it was; on failure it
// is not touched.
int readCalibrationData(uint8_t *buffer, uint16_t length)
{
    buildFrame(ORDER_READ_CALIB, kXflashCalibPage, nullptr, 0);
    statusText = kReadStartText;
    const int result = transact(frame::kHeaderSize);
    if (result == 1) {
        // rxFrame is cleared before every exchange: a short reply leaves zeros behind its data.
        const uint16_t copied = std::min(length, kMaxRecordLength);
        std::memcpy(buffer, rxData(), copied);
        statusText = QString::asprintf("Read XFLASH-ADDR: 0x%x ... Bytes OK: %i",
                                       unsigned{kXflashCalibPage}, int{copied});
    } else {
        statusText = linkFailureText("XFLASH-Write-Error:");
    }
    showStatusLine(statusText);
    return result;
}

int writeCalibrationData(const uint8_t *record, uint16_t length)
{
    // A longer record is cut: of 600 bytes 512 are sent, and the length given to transact counts
    // the same 512.
    const uint16_t sent = std::min(length, kMaxRecordLength);
    buildFrame(ORDER_WRITE_CALIB, kXflashCalibPage, record, sent);
    statusText = kWriteStartText;
    const int result = transact(static_cast<uint16_t>(frame::kHeaderSize + sent));
    if (result == 1) {
        statusText += kOkSuffix;
    } else {
        statusText = linkFailureText("CALIB-Write-Error:");
    }
    showStatusLine(statusText);
    return result;
}

// Returns 0 for success and -1 for failure, unlike read and write, where 1 means success. A wrong
// address is refused before anything is sent.
int eraseXflashPage(uint16_t address)
{
    if (!isXflashPageAddress(address)) {
        statusText = kInvalidPageText;
        return -1;
    }
    statusText = QStringLiteral("Erase XFLASH-PAGE%1").arg(pageNumberOf(address));
    buildFrame(ORDER_XFLASH_ERASE, address, nullptr, 0);
    if (transact(frame::kHeaderSize) != 1) {
        showStatusLine(linkFailureText("Erase-Error:"));
        return -1;
    }
    statusText += kOkSuffix;
    showStatusLine(statusText);
    return 0;
}
