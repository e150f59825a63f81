/*
 * Identifies the sensor on the open link by a chain of exchanges, each finished by the time its
 * call returns. What an exchange reads goes into the session, and the next check reads it from
 * there: the firmware line decides the family, and the hardware record feeds the model table and
 * the version check. Steps can therefore not be swapped freely. The first failure ends the chain
 * and names the step, while the caller's hooks hear of progress in between.
 */
#include "link/identification.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/firmwareInfo.h"
#include "core/hardwareInfo.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/status.h"
#include "link/transport.h"
#include "link/xflash.h"

#include <optional>

namespace
{

// Lets an answering sensor settle before the next order.
constexpr int kFirmwareInfoDelayMs = 50;

// Calling an empty std::function throws, and a caller may leave hooks unset, so each is tested
// first.
template <typename... Args, typename Hook> void tell(const Hook &hook, const Args &...args)
{
    if (hook)
        hook(args...);
}

// ORDER_ECHO: reports in the status line and the connection log.
LinkOutcome echoCheck()
{
    const LinkOutcome outcome = transactOrder(ORDER_ECHO);
    if (outcome.ok())
        session().statusText = QStringLiteral("Echo Check - Line Ok!");
    else
        setFailureStatus(outcome, LinkOperation::Echo);
    // The status line gets the text before the line end is added for the log; statusText keeps
    // that line end afterwards.
    showStatusLine(session().statusText);
    session().statusText += QLatin1Char('\n');
    appendConnLog(session().statusText);
    return outcome;
}

// ORDER_FIRMWARE_INFO: fills firmwareRaw and firmwareText.
LinkOutcome readFirmwareInfo()
{
    const QString waiting = QStringLiteral("Waiting for firmware info ...");
    showStatusLine(waiting);
    appendConnLog(waiting);
    const LinkOutcome outcome = transactOrder(ORDER_FIRMWARE_INFO);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::FirmwareInfo);
        return outcome;
    }
    // QByteArray copies the bytes, so firmwareRaw does not depend on the span once the next reply
    // comes in.
    const auto raw = rxDataSpan(kFirmwareTextSize);
    session().firmwareRaw =
        QByteArray(reinterpret_cast<const char *>(raw.data()), static_cast<qsizetype>(raw.size()));
    session().firmwareText = firmwareLineFromRaw(session().firmwareRaw);
    session().statusText = session().firmwareText.left(static_cast<qsizetype>(kFirmwareTextSize));
    return outcome;
}

// ORDER_HARDWARE_INFO: fills hardwareInfo and, when the reply carries order 10,
// applies the model table to the model constants and returns the settings the
// window has to show in `applied`.
LinkOutcome readHardwareInfo(std::optional<ModelSettings> &applied)
{
    applied.reset();
    const LinkOutcome outcome = transactOrder(ORDER_HARDWARE_INFO);
    if (outcome.ok())
        session().hardwareInfo = unpackHardwareInfo(rxDataSpan(kHardwareInfoSize));
    else
        setFailureStatus(outcome, LinkOperation::HardwareInfo);
    // This runs after a failed exchange too: the count already in the record is then raised, and
    // the model follows it.
    session().hardwareInfo.pixelCount = raisedPixelCount(session().hardwareInfo.pixelCount);
    session().model.pixelCount = session().hardwareInfo.pixelCount;
    // A reply with another order is taken, but it names no model.
    if (!outcome.ok() || session().currentHeader.order != ORDER_HARDWARE_INFO)
        return outcome;
    // The table sees the raised pixel count. The count it settles on is copied back below, so that
    // record and model agree.
    applied = applyModelTable(session().hardwareInfo, session().model);
    session().model = modelConstantsAfter(*applied, session().model);
    session().hardwareInfo.pixelCount = session().model.pixelCount;
    return outcome;
}

} // namespace

IdentifyStep runIdentification(const IdentifyWatch &watch)
{
    if (!echoCheck().ok())
        return IdentifyStep::Echo;
    delayMs(kFirmwareInfoDelayMs);
    if (!readFirmwareInfo().ok()) {
        // Replaces whatever text readFirmwareInfo left, even where setFailureStatus kept the old
        // one for a busy link or a quit.
        session().statusText = QStringLiteral("Timeout/Error reading firmware-info!");
        return IdentifyStep::FirmwareInfo;
    }
    tell(watch.firmwareInfoRead);
    const FamilyCheck family = checkFirmwareFamily(session().firmwareText);
    // Told before the verdict is acted on, so the caller also hears of a family that is refused.
    tell(watch.familyChecked, family);
    if (!family.supported)
        return IdentifyStep::Family;
    std::optional<ModelSettings> applied;
    if (!readHardwareInfo(applied).ok()) {
        session().statusText = QStringLiteral("Error reading HARDWARE-info!");
        return IdentifyStep::HardwareInfo;
    }
    // Empty when the reply carried another order: the identification goes on, but modelRead is not
    // called.
    if (applied)
        tell(watch.modelRead, *applied);
    if (!checkFirmwareVersion(session().hardwareInfo.firmwareVersion).ok)
        return IdentifyStep::FirmwareVersion;
    if (!readCalibrationRecord().ok()) {
        session().statusText = QStringLiteral("Error reading Xflash-Data");
        return IdentifyStep::CalibrationRecord;
    }
    return IdentifyStep::Done;
}
