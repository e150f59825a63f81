#pragma once
// What a failed exchange tells the user: each sensor operation has its own
// failure text, some in an RS-232 and a TCP variant.

#include "link/com232.h"

#include <QString>

#include <cstdint>
#include <optional>

enum class LinkOperation {
    ParameterWrite,      // orders 1 and 3
    ParameterRead,       // orders 2 and 4
    Echo,                // order 5
    Teach,               // order 6
    FirmwareInfo,        // order 7
    Fetch,               // orders 8 and 9 fetched one at a time
    Command,             // order 12, and orders 8 and 9 inside the run loop and the recorder
    HardwareInfo,        // order 10
    ResetOutputs,        // order 11
    VideoThresholdWrite, // orders 13 and 14
    CalibrationWrite,    // order 23
    CalibrationRead,     // order 24
    XflashErase,         // order 180
    BaudRateChange,      // order 190
    HwInfoDump,          // order 194
    LoopEnd,             // what a run or video loop ended by a failed exchange shows last
};

// What the end of an exchange leaves in `statusText`, before any operation
// words its failure: the reason of a failure, the line errors added to what
// the text holds, or nothing (a good reply, a quit, a refused request, an error
// reply with a param other than 1 and 2).
void wordExchangeEnd(const LinkOutcome &outcome, QString &statusText);

// The operation's failure text on the link kind `commType`.
QString failureText(LinkOperation operation, uint16_t commType);

// The text statusText takes when an exchange of `operation` failed with `result`,
// or nothing when it keeps what it holds: a busy link's refusal reaches the user
// as what it is, and a quit request ends the exchange without a word.
std::optional<QString> failureStatus(LinkResult result, LinkOperation operation, uint16_t commType);

// failureStatus applied to statusText on the present link kind.
void setFailureStatus(const LinkOutcome &outcome, LinkOperation operation);

// Who may open a serial device, as its file says.
struct DeviceOwnership {
    QString owner;
    QString group;
    bool groupMayOpen = false; // the group may read and write it
};

// The connection log's line under "Cannot open port" when the user may not
// open `device`: serial devices are opened through their group (dialout on
// Debian), which takes effect at the next login.
QString serialPermissionText(const QString &device, const QString &user,
                             const DeviceOwnership &ownership);
// The same line when the user may open `device` but another program holds it.
QString serialInUseText(const QString &device);
