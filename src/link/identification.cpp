#include "link/identification.h"

#include "link/com232.h"
#include "link/firmwareInfo.h"
#include "link/hardwareInfo.h"
#include "link/orders.h"
#include "link/status.h"

int echoCheck()
{
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    const int r = transact(8) == 1 ? 1 : 0;
    statusText = r == 1 ? QStringLiteral("Echo Check - Line Ok!")
                        : QStringLiteral("read error - not sync byte 0x55!");
    showStatusLine(statusText);
    statusText += QLatin1Char('\n');
    appendConnLog(statusText);
    return r;
}

int readFirmwareInfo()
{
    buildFrame(ORDER_FIRMWARE_INFO, 0, nullptr, 0);
    const QString waiting = QStringLiteral("Waiting for firmware info ...");
    showStatusLine(waiting);
    appendConnLog(waiting);
    if (transact(8) != 1) {
        statusText = QStringLiteral("Timeout - reading firmware info!");
        return -1;
    }
    const auto raw = rxDataSpan(kFirmwareTextSize);
    firmwareRaw = QByteArray(reinterpret_cast<const char *>(raw.data()),
                             static_cast<qsizetype>(raw.size()));
    firmwareText = firmwareLineFromRaw(firmwareRaw);
    statusText = firmwareText.left(static_cast<qsizetype>(kFirmwareTextSize));
    return currentHeader.length;
}

int readHardwareInfo(std::optional<ModelSettings> &applied)
{
    applied.reset();
    buildFrame(ORDER_HARDWARE_INFO, 0, nullptr, 0);
    int result = 0;
    if (transact(8) == 1) {
        hardwareInfo = unpackHardwareInfo(rxDataSpan(kHardwareInfoSize));
        result = 1;
    } else {
        statusText = QStringLiteral("Timeout-RS-232...");
    }
    hardwareInfo.pixelCount = raisedPixelCount(hardwareInfo.pixelCount);
    model.pixelCount = hardwareInfo.pixelCount;
    // A reply with another order is taken, but it names no model.
    if (result == 0 || currentHeader.order != ORDER_HARDWARE_INFO)
        return result;
    applied = applyModelTable(hardwareInfo, model);
    model = modelConstantsAfter(*applied, model);
    hardwareInfo.pixelCount = model.pixelCount;
    return 1;
}
