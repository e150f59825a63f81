/*
 * Carries requests and replies between the session and one of two ports, and lets callers wait for
 * replies while the event loop keeps running. Arriving bytes pass from a port's signal through
 * appendReceived into the session's rxFrame, and the activity signal then makes the running waits
 * test their conditions again. A port may be lent to the cycle worker, so code here reaches it
 * through accessors that take it back first. The free functions open and close the links and keep
 * the session's link fields in step; openComPort and connectTcp also report the outcome.
 */
#include "link/transport.h"

#include "codec/orders.h"
#include "link/com232.h"
#include "link/runState.h"
#include "link/sensorSession.h"
#include "link/status.h"

#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <array>

void requestQuit()
{
    // The flag must be set before the wake: the waits test it while activity is emitted, and would
    // otherwise go back to sleep.
    session().quitRequested = true;
    linkTransport().wake();
}

LinkTransport::LinkTransport()
{
    attach(serialPort, COMM_RS232);
    attach(tcpPort, COMM_TCP);
    // The connect wait listens to the TCP socket itself, whichever port carries the exchanges.
    connect(&tcpPort, &LinkPort::stateChanged, this, &LinkTransport::activity);
    // Lending detached the port, so its signals are connected again here, under the kind it was
    // lent as. The activity lets waits look again at once.
    connect(&cycleWorker, &CycleWorker::portReturned, this, [this] {
        attach(*ports[lentKind], lentKind);
        emit activity();
    });
}

LinkTransport::~LinkTransport()
{
    // A port still lent comes back while everything it returns to is whole.
    reclaimPort();
}

LinkTransport &linkTransport()
{
    return session().transport;
}

LinkPort &LinkTransport::port()
{
    reclaimPort();
    return *ports[selectedKind()];
}

// Any commType other than COMM_TCP selects the serial port. It is read afresh on each call, so a
// changed commType takes effect with the next exchange.
CommType LinkTransport::selectedKind()
{
    return session().link.commType == COMM_TCP ? COMM_TCP : COMM_RS232;
}

SerialLinkPort &LinkTransport::serialLink()
{
    reclaimPort();
    return serialPort;
}

TcpLinkPort &LinkTransport::tcpLink()
{
    reclaimPort();
    return tcpPort;
}

// Asking is not free of effects: port() takes back a port that is already lent.
bool LinkTransport::canLendPort()
{
    LinkPort &active = port();
    return active.servesAnotherThread() && active.isOpen();
}

bool LinkTransport::lendPortToCycles(std::vector<std::vector<uint8_t>> requests)
{
    if (!canLendPort())
        return false;
    // Kept for the whole loan, since commType may change before the port returns or its peer
    // closes.
    lentKind = selectedKind();
    LinkPort &active = *ports[lentKind];
    // Detached before the worker starts, so that bytes meant for the cycles are not also taken
    // into rxFrame here.
    detach(lentKind);
    cycleWorker.start(active, std::move(requests),
                      CycleLimits{active.headerLimitMs(), active.dataLimitMs()});
    return true;
}

void LinkTransport::reclaimPort()
{
    cycleWorker.abandon();
}

// The replacement is not owned: its pointer is kept and used again by the next detach, so it must
// live until another setPort call for the same kind.
void LinkTransport::setPort(CommType kind, LinkPort *replacement)
{
    // A port returning after the exchange below would attach the new one a second time, and each
    // arrival would then be handled twice.
    reclaimPort();
    LinkPort *builtIn = kind == COMM_TCP ? static_cast<LinkPort *>(&tcpPort) : &serialPort;
    detach(kind);
    attach(replacement ? *replacement : *builtIn, kind);
}

// The null slot removes every connection of these signals to this object, lambdas included.
// stateChanged of the TCP port stays connected, because the connect wait needs it even while a
// replacement is in use.
void LinkTransport::detach(CommType kind)
{
    disconnect(ports[kind], &LinkPort::bytesArrived, this, nullptr);
    disconnect(ports[kind], &LinkPort::lineError, this, nullptr);
    disconnect(ports[kind], &LinkPort::closedByPeer, this, nullptr);
}

void LinkTransport::attach(LinkPort &linkPort, CommType kind)
{
    ports[kind] = &linkPort;
    connect(&linkPort, &LinkPort::bytesArrived, this, [this, &linkPort] {
        // A port that is not selected keeps its bytes queued until the next flush.
        if (&linkPort == ports[selectedKind()]) {
            const QScopedValueRollback inReport(reportingArrival, true);
            appendReceived(linkPort);
        }
    });
    connect(&linkPort, &LinkPort::lineError, this, &LinkTransport::onLineError);
    connect(&linkPort, &LinkPort::closedByPeer, this, [this, kind] { onClosedByPeer(kind); });
}

void LinkTransport::appendReceived(LinkPort &from)
{
    // The free space behind rxCount. With a frame of 100 bytes and rxCount 30 it is 70, and
    // reading starts at offset 30; the min turns an rxCount beyond the frame into room 0 instead
    // of an unsigned wraparound.
    const std::size_t room =
        session().rxFrame.size() -
        std::min<std::size_t>(session().link.rxCount, session().rxFrame.size());
    const std::size_t taken = from.read(
        std::span<uint8_t>(session().rxFrame.data() + session().rxFrame.size() - room, room));
    session().link.rxCount += static_cast<uint32_t>(taken);
    // What does not fit waits in the port while a reply or a recording may
    // make room, until the next request flushes it. Taken by nobody (frames
    // the sensor sends while the program is idle) it is dropped, so that the
    // port keeps reading: a full QSerialPort stops watching the device.
    if (taken == room && !session().exchange.inFlight() && session().runState != RUN_ACTIVE)
        from.discardInput();
    if (taken > 0)
        emit activity();
}

void LinkTransport::onLineError(int bits)
{
    // Bits add up until takeLineStatus or discardInput clears them; while one is set, waitForBytes
    // returns without waiting.
    lineStatus |= bits;
    emit activity();
}

void LinkTransport::onClosedByPeer(CommType kind)
{
    // The kind is that of the port that closed, not of the selected one. The session's fields are
    // cleared before the report, so whoever receives it already finds the link marked as down.
    if (kind == COMM_TCP) {
        session().statusText = QStringLiteral("SERVER HAS CLOSED CONNECTION!");
        session().link.tcpHandle = 0;
        session().link.tcpConnected = 0;
    }
    reportLinkLost();
    emit activity();
}

// Empties both ports, as the unselected one may hold queued bytes too. Bytes already in rxFrame
// stay, and rxCount is not reset.
void LinkTransport::discardInput()
{
    reclaimPort();
    for (LinkPort *each : ports)
        each->discardInput();
    lineStatus = 0;
}

void LinkTransport::send(std::span<const uint8_t> bytes)
{
    // On a closed port nothing is sent and requestSentAt keeps its old value; a caller that waits
    // for a reply notices by its time limit.
    if (!port().isOpen())
        return;
    // Taken before the write, so that time spent writing does not shift the measured interval.
    requestSentAt = std::chrono::steady_clock::now();
    port().write(bytes);
    emit requestSent();
}

// The count is the total in rxFrame, not the number of new bytes: with 10 present, a count of 30
// waits for 20 more.
WaitEnd LinkTransport::waitForBytes(std::size_t count, int limitMs)
{
    // A line error ends the wait early; the caller reads the status afterwards.
    return waitUntil([this, count] { return session().link.rxCount >= count || lineStatus != 0; },
                     limitMs);
}

// Levels are held by pointer because a nested wait can grow the vector while outer loops are
// running; their addresses must not move.
LinkTransport::WaitLevel &LinkTransport::waitLevel(std::size_t depth)
{
    if (depth < waitLevels.size())
        return *waitLevels[depth];
    auto level = std::make_unique<WaitLevel>();
    WaitLevel *w = level.get();
    w->limit.setSingleShot(true);
    w->limit.setTimerType(Qt::PreciseTimer);
    connect(&w->limit, &QTimer::timeout, &w->loop, &QEventLoop::quit);
    // Waits can nest (a callback that waits runs inside another wait): each one
    // watches the quit request itself, so a quit ends all of them, not the innermost only.
    connect(this, &LinkTransport::activity, &w->loop, [w] {
        if (w->done && (session().quitRequested || (*w->done)()))
            w->loop.quit();
    });
    waitLevels.push_back(std::move(level));
    return *w;
}

// A condition that already holds returns without entering the loop. Otherwise other events run
// during the wait, and an outer wait cannot return before the waits nested in it have ended.
WaitEnd LinkTransport::waitUntil(const std::function<bool()> &done, int limitMs)
{
    if (!session().quitRequested && !done()) {
        WaitLevel &level = waitLevel(waitDepth++);
        level.done = &done;
        if (limitMs != kNoWaitLimit)
            level.limit.start(limitMs);
        level.loop.exec();
        // A timer left running would cut short a later wait at this level.
        level.limit.stop();
        level.done = nullptr;
        --waitDepth;
    }
    if (session().quitRequested)
        return WaitEnd::Quit;
    // Tested once more after the loop, so a condition met just as the limit passed still counts as
    // Complete. A quit request takes precedence over both.
    return done() ? WaitEnd::Complete : WaitEnd::TimedOut;
}

int LinkTransport::takeLineStatus()
{
    const int status = lineStatus;
    lineStatus = 0;
    return status;
}

void LinkTransport::wake()
{
    emit activity();
}

QString comPortDevicePath(int port)
{
    const auto mapped = session().comPortDevices.constFind(port);
    if (mapped != session().comPortDevices.constEnd())
        return *mapped;
    // COM numbers start at 1 and the device names at 0: COM 3 is /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QString comOpenErrorText(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("Unknown system error");
    case -2:
        return QStringLiteral("Invalid port number");
    case -3:
        return QStringLiteral("Port is not open");
    case -4:
        return QStringLiteral("Unknown I/0 error");
    case -6:
        return QStringLiteral("No serial port found");
    case -7:
        return QStringLiteral("Cannot open port");
    case -13:
        return QStringLiteral("Invalid parameter");
    case -99:
        return QStringLiteral("Timeout");
    default:
        return QStringLiteral("RS-232 error!");
    }
}

QString tcpErrorText(int code)
{
    static const std::array<const char *, 20> names{"UnableToRegisterService",
                                                    "UnableToEstablishConnection",
                                                    "ExistingServer",
                                                    "FailedToConnect",
                                                    "ServerNotRegistered",
                                                    "TooManyConversations",
                                                    "ReadFailed",
                                                    "WriteFailed",
                                                    "InvalidParameter",
                                                    "OutOfMemory",
                                                    "TimeOutError",
                                                    "NoConnectionEstablished",
                                                    "GeneralIOErr",
                                                    "ConnectionClosed",
                                                    "UnableToLoadWinsockDLL",
                                                    "IncorrectWinsockDLLVersion",
                                                    "NetworkSubsystemNotReady",
                                                    "ConnectionsStillOpen",
                                                    "DisconnectPending",
                                                    "InfoNotAvailable"};
    // The order of the names is bound to the codes: -1 gives index 0, -11 gives index 10,
    // TimeOutError. Zero and positive codes get the general text.
    if (code <= -1 && code >= -20)
        return QString::fromLatin1(names[static_cast<std::size_t>(-code - 1)]);
    return QStringLiteral("Connection to server failed");
}

namespace
{

// The status line gets the text without a line feed; the one added for the log then stays in
// statusText.
void reportLinkResult()
{
    showStatusLine(session().statusText);
    session().statusText += QLatin1Char('\n');
    appendConnLog(session().statusText);
}

// The TCP client's code for a failed attempt; 0 when connected.
int connectToServer()
{
    // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (session().link.tcpPort <= 0 || session().link.tcpPort > 65535 ||
        session().link.ipAddress.trimmed().isEmpty())
        return -9;
    TcpLinkPort &tcp = linkTransport().tcpLink();
    setBusyCursor(true);
    tcp.startConnect(session().link.ipAddress.trimmed(),
                     static_cast<quint16>(session().link.tcpPort));
    const WaitEnd end = linkTransport().waitUntil([&tcp] { return tcp.connectSettled(); },
                                                  session().times.tcpConnectMs);
    setBusyCursor(false);
    if (tcp.isOpen())
        return 0;
    // An attempt that ran out of time may have no socket error yet, so its code comes from the
    // wait. Closing then keeps it from connecting after it was reported as failed.
    const int code = end == WaitEnd::TimedOut ? -11 : tcpErrorCodeFor(tcp.error());
    tcp.close();
    return code;
}

} // namespace

int reopenComPort(int port, int baudIndex)
{
    SerialLinkPort &serial = linkTransport().serialLink();
    // Closed before the number is checked, so an invalid port number also leaves the link closed.
    serial.close();
    if (port < 1 || port > 255)
        return -2;
    return serial.open(comPortDevicePath(port), baudRateForIndex(baudIndex));
}

int openComPort(int port, int baudIndex)
{
    showComPort(port);
    const int result = reopenComPort(port, baudIndex);
    session().statusText =
        result == 1 ? QStringLiteral("RS232 open-com-port: successful!") : comOpenErrorText(result);
    reportLinkResult();
    const QString &explanation = linkTransport().serialLink().openFailureExplanation();
    if (!explanation.isEmpty())
        appendConnLog(explanation + QLatin1Char('\n'));
    return result;
}

int connectTcp()
{
    if (session().link.tcpConnected > 0)
        disconnectTcp();
    // Also ends a connection or attempt that tcpConnected does not show.
    linkTransport().tcpLink().close();
    const int code = connectToServer();
    if (code == 0) {
        session().link.tcpConnected = 1;
        // Each connection gets the next number; 0 marks no connection.
        session().link.tcpHandle = ++session().lastTcpHandle;
        session().statusText = QStringLiteral("TCP-server-connect successful!");
    } else {
        session().link.tcpConnected = 0;
        session().statusText = tcpErrorText(code);
    }
    reportLinkResult();
    return session().link.tcpConnected;
}

void delayMs(int ms)
{
    // The condition never holds, so only the limit or a quit request ends the pause. Other events
    // run meanwhile and may change the session.
    linkTransport().waitUntil([] { return false; }, ms);
}

void disconnectTcp()
{
    // close() keeps the socket's signals quiet, so onClosedByPeer does not run and the fields must
    // be cleared here.
    linkTransport().tcpLink().close();
    session().link.tcpConnected = 0;
    session().link.tcpHandle = 0;
}

void closeLink()
{
    linkTransport().serialLink().close();
    if (session().link.tcpConnected > 0)
        disconnectTcp();
}
