/*
 * Turns the end of an exchange into the words the user reads, in two layers. wordExchangeEnd
 * states what happened on the line; setFailureStatus then puts the failed operation's own text
 * over it, except for a busy link or a quit, where the first text stands. The choice between
 * RS-232 and TCP wording hangs on the session's commType. The serial port texts at the end stand
 * apart and use only their arguments.
 */
#include "link/linkTexts.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "link/sensorLink.h"
#include "link/status.h"

namespace
{

struct FailureTexts {
    const char *rs232;
    const char *tcp;
};

// A null tcp text means that the operation has one wording for both kinds of link; failureText
// then falls back to rs232, which must therefore never be null.
FailureTexts textsOf(LinkOperation operation)
{
    switch (operation) {
    case LinkOperation::ParameterWrite:
        return {"Transmission error [SEND]!", nullptr};
    case LinkOperation::ParameterRead:
        return {"Timeout-RS-232...", nullptr};
    case LinkOperation::Echo:
        return {"read error - not sync byte 0x55!", nullptr};
    case LinkOperation::Teach:
        return {"Teach-Error:Timeout RS232-Line!", "Teach-Error:Timeout TCP-Server-error!"};
    case LinkOperation::FirmwareInfo:
        return {"Timeout - reading firmware info!", nullptr};
    case LinkOperation::Fetch:
        return {"Timeout RS232-Line!", "TCP-Server-error!"};
    case LinkOperation::Command:
        return {"Timeout RS232-Line!", "Timeout TCP-Server-error!"};
    case LinkOperation::HardwareInfo:
        return {"Timeout-RS-232...", nullptr};
    case LinkOperation::ResetOutputs:
        return {"Reset-Error:Timeout RS232-Line!", "Reset-Error:Timeout TCP-Server-error!"};
    case LinkOperation::VideoThresholdWrite:
        return {"VTHD-Write-Error:Timeout RS232-Line!",
                "VTHD-Write-Error:Timeout TCP-Server-error!"};
    case LinkOperation::CalibrationWrite:
        return {"CALIB-Write-Error:Timeout RS232-Line!",
                "CALIB-Write-Error:Timeout TCP-Server-error!"};
    case LinkOperation::CalibrationRead:
        return {"XFLASH-Write-Error:Timeout RS232-Line!",
                "XFLASH-Write-Error:Timeout TCP-Server-error!"};
    case LinkOperation::XflashErase:
        return {"Erase-Error:Timeout RS232-Line!", "Erase-Error:Timeout TCP-Server-error!"};
    case LinkOperation::BaudRateChange:
        return {"Timeout: changing RS-232-baudrate...", nullptr};
    case LinkOperation::HwInfoDump:
        return {"Transmission error [GENERATE HW-INFO-FILE]!", nullptr};
    case LinkOperation::LoopEnd:
        return {"Timeout RS232 Line!", "Timeout TCP-Server-error!"};
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new operation has no case.
    return {"", nullptr};
}

// Texts added for line-status bits 0x01, 0x10 and 0x40, in that order.
QString lineErrorTexts(int lineStatus)
{
    // Bits add up: a status of 0x11 gives " COMM ERROR: INPUT LOST! COMM ERROR: PARITY!". Each
    // text starts with a blank because it is appended to another.
    QString text;
    if (lineStatus & 0x01)
        text += QStringLiteral(" COMM ERROR: INPUT LOST!");
    if (lineStatus & 0x10)
        text += QStringLiteral(" COMM ERROR: PARITY!");
    if (lineStatus & 0x40)
        text += QStringLiteral(" COMM ERROR: FRAMING!");
    return text;
}

} // namespace

void wordExchangeEnd(const LinkOutcome &outcome, QString &statusText)
{
    switch (outcome.result) {
    case LinkResult::Busy:
        statusText =
            QStringLiteral("Link busy: the previous request is still waiting for its reply!");
        break;
    case LinkResult::Timeout:
        statusText = QStringLiteral("TIMEOUT!") + lineErrorTexts(outcome.lineStatus);
        break;
    case LinkResult::LineError:
        // The only case that appends: the text already shown stays and the line errors follow it.
        // A status without any of the three bits changes nothing.
        statusText += lineErrorTexts(outcome.lineStatus);
        break;
    case LinkResult::BadHeader:
        statusText = QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
        break;
    case LinkResult::BadData:
        statusText = QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");
        break;
    case LinkResult::ShortReply:
        statusText = QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS TOO SHORT!");
        break;
    case LinkResult::ErrorReply:
        // Any other param leaves statusText as it was.
        if (outcome.errorParam == kErrorParamInvalidOrder)
            statusText = QStringLiteral("INVALIDE ORDER NUMBER!");
        else if (outcome.errorParam == kErrorParamCommError)
            statusText = QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!");
        break;
    case LinkResult::Ok:
    case LinkResult::Quit:
    case LinkResult::Refused:
        break;
    }
}

QString failureText(LinkOperation operation, uint16_t commType)
{
    const FailureTexts texts = textsOf(operation);
    // An echo that fails over TCP, for example, still gets the RS-232 column's text, as its tcp
    // entry is null.
    return QString::fromLatin1(commType == COMM_TCP && texts.tcp ? texts.tcp : texts.rs232);
}

// Ok is not filtered out here: a good result would get the failure text as well, so callers must
// test the outcome first.
std::optional<QString> failureStatus(LinkResult result, LinkOperation operation, uint16_t commType)
{
    if (result == LinkResult::Busy || result == LinkResult::Quit)
        return std::nullopt;
    return failureText(operation, commType);
}

void setFailureStatus(const LinkOutcome &outcome, LinkOperation operation)
{
    // No value means keep: what wordExchangeEnd wrote for a busy link stays visible.
    if (const auto text = failureStatus(outcome.result, operation, session().link.commType))
        session().statusText = *text;
}

QString serialPermissionText(const QString &device, const QString &user,
                             const DeviceOwnership &ownership)
{
    // When the group has no access either, joining it would not help, so the advice differs.
    if (!ownership.groupMayOpen)
        return QStringLiteral("%1: permission denied. Only its owner %2 may open it; ask the "
                              "administrator for access.")
            .arg(device, ownership.owner);
    // Passing all three values in one arg call replaces the markers in a single pass: %2 and %3
    // may occur twice, and a percent sign in a device name is not taken for a marker.
    return QStringLiteral("%1: permission denied. The user %2 must be a member of the group "
                          "\"%3\" that owns the device (sudo usermod -aG %3 %2) and log in again.")
        .arg(device, user, ownership.group);
}

QString serialInUseText(const QString &device)
{
    return QStringLiteral("%1 is in use by another program.").arg(device);
}
