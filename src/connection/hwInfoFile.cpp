/*
 * Fetches the hardware dump from the sensor and writes it, together with the session's firmware
 * data, parameter frame and calibration, to a file the user picks. The dump comes first, so a
 * sensor that does not answer ends the job before a file name is asked for.
 */
#include "connection/hwInfoFile.h"
#include "link/sensorSession.h"

#include "core/hwInfoText.h"

#include "core/hardwareInfo.h"
#include "core/parameterFile.h"
#include "core/programFiles.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/status.h"
#include "settings/logo.h"
#include "toolkit/popups.h"

#include <vector>

void generateHwInfoFile()
{
    const LinkOutcome outcome = transactOrder(ORDER_HW_INFO_DUMP, kHwInfoDumpKey);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::HwInfoDump);
        showStatusLine(session().statusText);
        return;
    }
    session().statusText = QStringLiteral("Transmission [HW-INFO-FILE] successful!");
    // The whole 512 bytes, whatever the reply's length: rxFrame was cleared before the request.
    const auto dumpBytes = rxDataSpan(kHwInfoDumpSize);
    // Copied out of the receive buffer, which a later exchange could overwrite while the dialog is
    // open.
    const std::vector<uint8_t> dump(dumpBytes.begin(), dumpBytes.end());
    FileSelectRequest request;
    request.title = QStringLiteral("Generate Hardware Info File");
    request.startFolder = programDirectory();
    request.defaultName = QStringLiteral("HardwareInfoFile.ini");
    request.filter = QStringLiteral("*.ini");
    request.forSaving = true;
    request.restrictToFilter = false;
    // If the dialog is cancelled, nothing is written and the status still tells of the successful
    // transmission.
    if (const auto path = fileSelectPopup(request)) {
        const IniFile ini = hwInfoFileIni(programName(), buildText(), session().firmwareRaw, dump,
                                          session().parameterFrame, session().calibrationData);
        // Only a failed write replaces that text; a written file gets no message of its own.
        if (const WriteResult written = writeHwInfoFile(*path, ini); !written)
            session().statusText =
                QStringLiteral("Hardware info file could not be written: %1 - %2")
                    .arg(*path, written.error);
    }
    showStatusLine(session().statusText);
}
