/*
 * Connects one sensor without a window and moves parameter frames between it and the shared
 * session. openCommandLineLink fills the session's link fields and opens TCP or serial.
 * identifyConnectedSensor comes next: echo, firmware text, family, model and calibration, each
 * step only if the one before succeeded. The frame functions come after it, because correcting a
 * frame needs the pixel count of the session's model.
 */
#include "cli/commandLineSensor.h"
#include "link/sensorSession.h"

#include "calib/calibrationData.h"
#include "calib/xflash.h"
#include "display/dataRecord.h"
#include "link/com232.h"
#include "link/firmwareInfo.h"
#include "link/hardwareInfo.h"
#include "link/identification.h"
#include "link/linkTexts.h"
#include "link/modelTable.h"
#include "link/orders.h"
#include "link/recordExchanges.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterFrame.h"

#include <array>
#include <optional>

namespace
{

// Lets an answering sensor settle before the next order, as the window does.
constexpr int kFirmwareInfoDelayMs = 50;
// The COM number a serial device given by its path is mapped to.
constexpr int kDevicePort = 1;

QString modelName;

// The constant false lets a check store its reason and give up in a single return statement.
bool fail(const QString &text)
{
    statusText = text;
    return false;
}

bool acceptFamily()
{
    const FamilyCheck family = checkFirmwareFamily(session().firmwareText);
    if (family.supported)
        return true;
    return fail(family.statusText.isEmpty()
                    ? QStringLiteral("Not a sensor of this family: %1").arg(session().firmwareText)
                    : family.statusText);
}

// Strips dashes and blanks from both ends and keeps inner dashes: "-- K-ZIR-VK-DUNO-50 --" becomes
// "K-ZIR-VK-DUNO-50", and a line of dashes alone becomes empty.
QString nameFromInfoLine(const QString &line)
{
    QString name = line.trimmed();
    // One dash goes per pass, and trimming after it uncovers a dash that stood behind a blank.
    while (name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-')))
        name = (name.startsWith(QLatin1Char('-')) ? name.mid(1) : name.chopped(1)).trimmed();
    return name;
}

bool readModel()
{
    std::optional<ModelSettings> applied;
    if (readHardwareInfo(applied) == 0)
        return fail(QStringLiteral("Error reading HARDWARE-info!"));
    // Without model lines the name is cleared, so the name of an earlier sensor cannot linger. It
    // is set before the version check and therefore known even when that check fails.
    modelName = applied && applied->modelInfoLines
                    ? nameFromInfoLine(applied->modelInfoLines->front())
                    : QString();
    const VersionCheck version = checkFirmwareVersion(session().hardwareInfo.firmwareVersion);
    return version.ok || fail(version.statusText);
}

bool readCalibrationRecord()
{
    // Starts zeroed, so bytes the read leaves alone unpack as 0.
    std::array<uint8_t, kCalibrationRecordSize> record{};
    if (readCalibrationData(record.data(), static_cast<uint16_t>(record.size())) <= 0)
        return fail(QStringLiteral("Error reading Xflash-Data"));
    session().calibrationData = unpackCalibrationData(record);
    // The slope is a fixed-point number: 8192 gives 0.5. The double divisor keeps that fraction.
    session().umPerPixel = session().calibrationData.umSlopeX16384 / 16384.0;
    return true;
}

} // namespace

bool openCommandLineLink(const CliCommand &command)
{
    if (command.tcp) {
        session().link.commType = COMM_TCP;
        session().link.ipAddress = command.host;
        session().link.portNumberText = QString::number(command.tcpPort);
        session().link.tcpPort = command.tcpPort;
        session().link.tcpConnected = connectTcp();
        return session().link.tcpConnected == 1;
    }
    session().link.commType = COMM_RS232;
    session().link.baudIndex = command.baudIndex;
    session().link.comPort = static_cast<uint16_t>(command.comPort);
    if (!command.serialDevice.isEmpty()) {
        // The link is opened by port number, so the path is entered under kDevicePort first, and a
        // given comPort is overridden.
        session().comPortDevices[kDevicePort] = command.serialDevice;
        session().link.comPort = kDevicePort;
    }
    return openComPort(session().link.comPort, session().link.baudIndex) == 1;
}

bool identifyConnectedSensor()
{
    if (echoCheck() != 1)
        return false;
    delayMs(kFirmwareInfoDelayMs);
    if (readFirmwareInfo() < kFirmwareInfoSize)
        return fail(QStringLiteral("Timeout/Error reading firmware-info!"));
    return acceptFamily() && readModel() && readCalibrationRecord();
}

QString identifiedModelName()
{
    return modelName;
}

bool readParameterFrame(uint16_t target)
{
    const LinkOutcome outcome = requestParameterFrame(target);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::ParameterRead);
        return false;
    }
    correctParameterFrame(session().parameterFrame, session().model.pixelCount);
    return true;
}

bool writeParameterFrame(uint16_t target)
{
    const LinkOutcome outcome = requestParameterStore(target);
    if (!outcome.ok())
        setFailureStatus(outcome, LinkOperation::ParameterWrite);
    return outcome.ok();
}
