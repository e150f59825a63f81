#pragma once

// The sensor session: the link to one sensor, the exchange on it and what the
// program knows of the sensor. The window and the command line each hold one;
// nothing of it lives outside.

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "core/videoCurves.h"
#include "link/com232.h"
#include "link/frameExchange.h"
#include "link/linkLimits.h"
#include "link/protocolTrace.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

// How long the session's pauses and the limits of its waits last: the
// program's own values, shorter in tests, which would otherwise wait them out.
// The real ports take the limits of a reply from here.
struct SessionTimes {
    int secondMs = 1000; // one second of a countdown the user reads, as the reconnect's
    int tcpConnectMs = kTcpConnectTimeoutMs; // a device server that never answers the connect
    int serialReplyMs = kReplyTimeoutMs;     // RS-232: the reply header, then its data part
    int tcpHeaderMs = kReplyTimeoutMs + kTcpExtraTimeMs; // TCP: the reply header
    int tcpDataMs = kTcpIoTimeoutMs;                     // TCP: the reply's data part
};

class SensorSession
{
  public:
    SensorSession();
    SensorSession(const SensorSession &) = delete;
    SensorSession &operator=(const SensorSession &) = delete;

    SensorLink link;
    SessionTimes times;
    // Device paths for COM port numbers that the settings file maps.
    QMap<int, QString> comPortDevices;

    std::array<uint8_t, frame::kBufferSize> txFrame{};
    // Reply header in bytes 0..7, reply data from byte 8.
    std::array<uint8_t, frame::kBufferSize> rxFrame{};
    // The header of the current exchange: the request's after buildFrame, the
    // reply's order, param, length and dataCrc once a reply header has passed its checks.
    FrameHeader currentHeader = startHeader();
    // Numbers the TCP connections of this session, from 1.
    uint32_t lastTcpHandle = 0;
    // Set once the program is closing: every wait and loop ends at once. Never reset.
    bool quitRequested = false;

    // The latest status or error message; every sensor operation writes it.
    QString statusText;
    // Where the session's reports go: the window's status line and log, a test's, or nowhere.
    StatusSink reports;

    LinkTransport transport;
    // Every frame on the link as a line of a text file, when the user turns it on.
    ProtocolTrace trace;
    // The exchange on the link: at most one is in flight.
    FrameExchange exchange{*this};

    // Who owns the link: idle, a loop, or how the last loop ended.
    RunState runState = RUN_IDLE;
    DeferredRequests deferred;

    // What the sensor said about itself, and the constants of its model.
    HardwareInfo hardwareInfo = startHardwareInfo();
    ModelConstants model = startModelConstants();
    // Firmware information as received (72 bytes) and the firmware line built from it.
    QByteArray firmwareRaw;
    QString firmwareText = QStringLiteral("V2.0");
    // True while the controls that need a sensor are dimmed: no sensor answered,
    // or one of another family did and no parameter may be written into it.
    // Whoever enables a sensor control again asks this first.
    bool sensorLocked = false;

    ParameterFrame parameterFrame;
    CalibrationData calibrationData;
    // Slope in micrometres per pixel, refreshed whenever the record is read
    // from or written to the sensor; 0 before that.
    double umPerPixel = 0.0;
    DataRecord dataRecord;
    Curve videoProfile{};       // intensity profile (first half of the video buffer)
    Curve autoThresholdCurve{}; // the sensor's automatic threshold (second half)
};

// The session the program works with. The window and the command line make
// theirs the active one for as long as they run.
SensorSession &session();

// A session that is the active one for as long as it lives.
class ActiveSession
{
  public:
    ActiveSession();
    ~ActiveSession();
    ActiveSession(const ActiveSession &) = delete;
    ActiveSession &operator=(const ActiveSession &) = delete;

    SensorSession sensor;
};
