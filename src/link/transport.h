#pragma once
// RS-232 and TCP transport: opening, connecting, closing, and receiving bytes
// into rxFrame. The port of the selected link kind carries the exchanges; its
// arriving bytes are appended to rxFrame at rxCount and wake the waits of the
// frame layer.

#include "link/cycleWorker.h"
#include "link/linkPort.h"
#include "link/sensorLink.h"
#include "link/serialLinkPort.h"
#include "link/tcpLinkPort.h"

#include <QEventLoop>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Mark the session as closing and end every wait that is running.
void requestQuit();

enum class WaitEnd { Complete, TimedOut, Quit };
// A wait without a time limit of its own: what it waits for ends by itself.
constexpr int kNoWaitLimit = -1;

class LinkTransport : public QObject
{
    Q_OBJECT
  public:
    LinkTransport();
    ~LinkTransport() override;
    LinkTransport(const LinkTransport &) = delete;
    LinkTransport &operator=(const LinkTransport &) = delete;

    // Each of these takes a port lent to a loop's cycles back first.
    QSerialPort &serial() { return serialLink().device(); }
    SerialLinkPort &serialLink();
    TcpLinkPort &tcpLink();

    // The port that carries the exchanges of the link kind in commType.
    LinkPort &port();
    // Let `replacement` carry the exchanges of `kind`; nullptr restores the built-in port.
    void setPort(CommType kind, LinkPort *replacement);

    // Drop everything received and not yet taken (flush of the input queues).
    void discardInput();
    // Move bytes the active port still holds into rxFrame, as far as it has room.
    void takeQueuedBytes() { appendReceived(port()); }
    // Write to the active port when it is open; the result is not examined.
    void send(std::span<const uint8_t> bytes);
    // Wait until rxCount reaches `count`, a line error is seen, the limit passes or
    // the quit request is set. Runs a nested event loop: no CPU is used while waiting.
    WaitEnd waitForBytes(std::size_t count, int limitMs);
    // Wait until `done` holds, the limit passes or the quit request is set; `done` is
    // checked whenever bytes arrive or the line changes.
    WaitEnd waitUntil(const std::function<bool()> &done, int limitMs);
    // Line-status bits collected since the last call.
    int takeLineStatus();
    // When the latest request went out: intervals between requests are
    // measured from it, free of whatever delayed the reading of its reply.
    std::chrono::steady_clock::time_point lastRequestSent() const { return requestSentAt; }
    // Let every running wait re-check its condition and the quit request.
    void wake();
    // True while the port's report of arriving bytes runs: the port reports
    // nothing more until it returns, so nothing in it may wait for a reply.
    bool insideArrivalReport() const { return reportingArrival; }

    // Run `requests` cycle after cycle on a thread of their own, on the active
    // port lent to that thread. False when the port cannot serve there or is
    // not open: the caller then runs the cycles here. Until the port is back
    // (cycles().portReturned), what arrives on it is not taken here, and
    // whatever here needs the port takes it back first.
    bool lendPortToCycles(std::vector<std::vector<uint8_t>> requests);
    bool canLendPort();
    CycleWorker &cycles() { return cycleWorker; }
    // The other end went away while the port was lent: reported as when it
    // happens here.
    void notePeerClosed() { onClosedByPeer(lentKind); }

  signals:
    // Bytes arrived or the line changed; waits re-check their condition.
    void activity();
    // A request is on its way: until its reply is in, the program has time.
    void requestSent();

  private:
    // One nesting level of waits: its event loop and time limit are made once
    // and used again by every later wait at that level, so a loop that waits
    // for each of its records builds nothing per record.
    struct WaitLevel {
        QEventLoop loop;
        QTimer limit;
        const std::function<bool()> *done = nullptr; // while a wait runs at this level
    };
    WaitLevel &waitLevel(std::size_t depth);

    void attach(LinkPort &port, CommType kind);
    void detach(CommType kind);
    // The link kind whose port carries the exchanges.
    static CommType selectedKind();
    void reclaimPort();
    void appendReceived(LinkPort &from);
    void onLineError(int bits);
    void onClosedByPeer(CommType kind);

    SerialLinkPort serialPort;
    TcpLinkPort tcpPort;
    std::array<LinkPort *, 2> ports{&serialPort, &tcpPort};
    int lineStatus = 0;
    bool reportingArrival = false;
    std::chrono::steady_clock::time_point requestSentAt;
    std::vector<std::unique_ptr<WaitLevel>> waitLevels;
    std::size_t waitDepth = 0;
    // Behind the ports: it gives a lent port back before they go.
    CycleWorker cycleWorker;
    CommType lentKind = COMM_RS232;
};

LinkTransport &linkTransport();

// The device path of a COM port number: the session's mapping, else /dev/ttyS(n-1).
QString comPortDevicePath(int port);

// Text of the serial open codes (-1 .. -13, -99; others "RS-232 error!").
QString comOpenErrorText(int code);
// Text of the TCP client codes (-1 .. -20; below -20 "Connection to server failed").
QString tcpErrorText(int code);

// Open the serial port with 8N1, no handshake; 1 on success, else the negative code.
// Reports the port, and the outcome in statusText, the status line and the connection log.
int openComPort(int port, int baudIndex);
// Open the port again directly, as after a baud-rate change; 1 or the negative code.
// Reports nothing.
int reopenComPort(int port, int baudIndex);
// Connect to ipAddress:tcpPort; returns the new tcpConnected. Reports like openComPort.
int connectTcp();
// A pause that keeps the window running and ends at once when the window closes.
void delayMs(int ms);

// Close the TCP connection from the program's side.
void disconnectTcp();
// Close the serial port and, when connected, the TCP connection.
void closeLink();
