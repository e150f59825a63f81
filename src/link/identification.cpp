#include "link/identification.h"
#include "link/sensorSession.h"

#include "link/com232.h"
#include "link/firmwareInfo.h"
#include "link/hardwareInfo.h"
#include "link/linkTexts.h"
#include "link/orders.h"
#include "link/status.h"
#include "link/transport.h"
#include "link/xflash.h"

#include "calib/calibrationData.h"

#include <array>

namespace
{

// Lets an answering sensor settle before the next order.
constexpr int kFirmwareInfoDelayMs = 50;

template <typename... Args, typename Hook> void tell(const Hook &hook, const Args &...args)
{
    if (hook)
        hook(args...);
}

bool readCalibrationRecord()
{
    std::array<uint8_t, kCalibrationRecordSize> record{};
    if (readCalibrationData(record.data(), static_cast<uint16_t>(record.size())) <= 0) {
        statusText = QStringLiteral("Error reading Xflash-Data");
        return false;
    }
    session().calibrationData = unpackCalibrationData(record);
    session().umPerPixel = session().calibrationData.umSlopeX16384 / 16384.0;
    return true;
}

} // namespace

int echoCheck()
{
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    const LinkOutcome outcome = transact(8);
    if (outcome.ok())
        statusText = QStringLiteral("Echo Check - Line Ok!");
    else
        setFailureStatus(outcome, LinkOperation::Echo);
    showStatusLine(statusText);
    statusText += QLatin1Char('\n');
    appendConnLog(statusText);
    return outcome.ok() ? 1 : 0;
}

int readFirmwareInfo()
{
    buildFrame(ORDER_FIRMWARE_INFO, 0, nullptr, 0);
    const QString waiting = QStringLiteral("Waiting for firmware info ...");
    showStatusLine(waiting);
    appendConnLog(waiting);
    const LinkOutcome outcome = transact(8);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::FirmwareInfo);
        return -1;
    }
    const auto raw = rxDataSpan(kFirmwareTextSize);
    session().firmwareRaw =
        QByteArray(reinterpret_cast<const char *>(raw.data()), static_cast<qsizetype>(raw.size()));
    session().firmwareText = firmwareLineFromRaw(session().firmwareRaw);
    statusText = session().firmwareText.left(static_cast<qsizetype>(kFirmwareTextSize));
    return session().currentHeader.length;
}

int readHardwareInfo(std::optional<ModelSettings> &applied)
{
    applied.reset();
    buildFrame(ORDER_HARDWARE_INFO, 0, nullptr, 0);
    int result = 0;
    const LinkOutcome outcome = transact(8);
    if (outcome.ok()) {
        session().hardwareInfo = unpackHardwareInfo(rxDataSpan(kHardwareInfoSize));
        result = 1;
    } else {
        setFailureStatus(outcome, LinkOperation::HardwareInfo);
    }
    session().hardwareInfo.pixelCount = raisedPixelCount(session().hardwareInfo.pixelCount);
    session().model.pixelCount = session().hardwareInfo.pixelCount;
    // A reply with another order is taken, but it names no model.
    if (result == 0 || session().currentHeader.order != ORDER_HARDWARE_INFO)
        return result;
    applied = applyModelTable(session().hardwareInfo, session().model);
    session().model = modelConstantsAfter(*applied, session().model);
    session().hardwareInfo.pixelCount = session().model.pixelCount;
    return 1;
}

IdentifyStep runIdentification(const IdentifyWatch &watch)
{
    if (echoCheck() != 1)
        return IdentifyStep::Echo;
    delayMs(kFirmwareInfoDelayMs);
    if (readFirmwareInfo() < static_cast<int>(kFirmwareInfoSize)) {
        statusText = QStringLiteral("Timeout/Error reading firmware-info!");
        return IdentifyStep::FirmwareInfo;
    }
    tell(watch.firmwareInfoRead);
    const FamilyCheck family = checkFirmwareFamily(session().firmwareText);
    tell(watch.familyChecked, family);
    if (!family.supported)
        return IdentifyStep::Family;
    std::optional<ModelSettings> applied;
    if (readHardwareInfo(applied) == 0) {
        statusText = QStringLiteral("Error reading HARDWARE-info!");
        return IdentifyStep::HardwareInfo;
    }
    if (applied)
        tell(watch.modelRead, *applied);
    if (!checkFirmwareVersion(session().hardwareInfo.firmwareVersion).ok)
        return IdentifyStep::FirmwareVersion;
    if (!readCalibrationRecord())
        return IdentifyStep::CalibrationRecord;
    return IdentifyStep::Done;
}
