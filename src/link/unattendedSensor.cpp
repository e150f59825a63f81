/*
 * Takes a sensor from a chosen connection to a parameter frame, with the results kept in the
 * shared session. openChosenLink stores the choice there before it opens, because the transport
 * picks its port by commType. Identification comes next, and readParameterFrame needs the
 * session's model in place, since it corrects the frame by that pixel count. Failure is returned
 * as false or as an empty optional.
 */
#include "link/unattendedSensor.h"
#include "link/sensorSession.h"

#include "core/firmwareInfo.h"
#include "core/modelTable.h"
#include "core/parameterFrame.h"
#include "link/com232.h"
#include "link/identification.h"
#include "link/linkTexts.h"
#include "link/recordExchanges.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"

namespace
{

// The COM number a serial device given by its path is mapped to.
constexpr int kDevicePort = 1;

// Returns false so that a caller can set the text and fail in one statement.
bool fail(const QString &text)
{
    session().statusText = text;
    return false;
}

bool refuseFamily(const FamilyCheck &family)
{
    return fail(family.statusText.isEmpty()
                    ? QStringLiteral("Not a sensor of this family: %1").arg(session().firmwareText)
                    : family.statusText);
}

} // namespace

bool openChosenLink(const LinkChoice &choice)
{
    if (choice.tcp) {
        session().link.commType = COMM_TCP;
        session().link.ipAddress = choice.host;
        session().link.portNumberText = QString::number(choice.tcpPort);
        session().link.tcpPort = choice.tcpPort;
        session().link.tcpConnected = connectTcp();
        return session().link.tcpConnected == 1;
    }
    session().link.commType = COMM_RS232;
    session().link.baudIndex = choice.baudIndex;
    session().link.comPort = static_cast<uint16_t>(choice.comPort);
    if (!choice.serialDevice.isEmpty()) {
        // Entered under COM number 1, so that comPortDevicePath(1) gives this path instead of
        // /dev/ttyS0. It overrides the choice's comPort.
        session().comPortDevices[kDevicePort] = choice.serialDevice;
        session().link.comPort = kDevicePort;
    }
    return openComPort(session().link.comPort, session().link.baudIndex) == 1;
}

std::optional<QString> identifyConnectedSensor()
{
    QString name;
    FamilyCheck family;
    IdentifyWatch watch;
    // The callbacks fill the locals during the run; they hold references, so the watch must not
    // outlive this function.
    watch.familyChecked = [&family](const FamilyCheck &checked) { family = checked; };
    watch.modelRead = [&name](const ModelSettings &model) { name = modelName(model); };
    switch (runIdentification(watch)) {
    case IdentifyStep::Done:
        return name;
    case IdentifyStep::Family:
        refuseFamily(family);
        break;
    case IdentifyStep::FirmwareVersion:
        // The check is made again only for its text, as the step alone does not carry it.
        fail(checkFirmwareVersion(session().hardwareInfo.firmwareVersion).statusText);
        break;
    // No text is set for these steps; statusText stays as the identification left it.
    case IdentifyStep::Echo:
    case IdentifyStep::FirmwareInfo:
    case IdentifyStep::HardwareInfo:
    case IdentifyStep::CalibrationRecord:
        break;
    }
    return std::nullopt;
}

bool readParameterFrame(uint16_t target)
{
    const LinkOutcome outcome = requestParameterFrame(target);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::ParameterRead);
        return false;
    }
    // Only a frame that was read successfully is corrected.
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
