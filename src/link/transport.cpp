#include "link/transport.h"

#include "link/com232.h"
#include "link/orders.h"
#include "link/sensorLink.h"
#include "link/status.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <array>

QMap<int, QString> comPortDevices;

LinkTransport::LinkTransport()
{
    connect(&serialPort, &QSerialPort::readyRead, this, &LinkTransport::readSerial);
    connect(&serialPort, &QSerialPort::errorOccurred, this, &LinkTransport::onSerialError);
    connect(&tcpSocket, &QTcpSocket::readyRead, this, [this] { tcpReceiveCallback(3); });
    connect(&tcpSocket, &QTcpSocket::disconnected, this, [this] { tcpReceiveCallback(2); });
    connect(&tcpSocket, &QTcpSocket::connected, this, [this] { tcpReceiveCallback(1); });
    connect(&tcpSocket, &QTcpSocket::errorOccurred, this, &LinkTransport::activity);
}

LinkTransport &linkTransport()
{
    static LinkTransport transport;
    return transport;
}

void LinkTransport::appendReceived(QIODevice &device)
{
    const std::size_t room = rxFrame.size() - std::min<std::size_t>(sensorLink.rxCount, rxFrame.size());
    if (room == 0)
        return; // the rest stays queued until the next request flushes it
    const qint64 n = device.read(reinterpret_cast<char *>(rxFrame.data() + sensorLink.rxCount),
                                 static_cast<qint64>(room));
    if (n > 0)
        sensorLink.rxCount += static_cast<uint32_t>(n);
    emit activity();
}

void LinkTransport::readSerial()
{
    if (sensorLink.commType == COMM_RS232)
        appendReceived(serialPort);
}

void LinkTransport::onSerialError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        // The device went away (a pseudo-terminal's other end closed, a USB
        // adapter unplugged): received input is lost and the port would
        // report the same error in a tight loop, so it is closed.
        lineStatus |= 0x01;
        serialPort.close();
    }
    emit activity();
}

int LinkTransport::tcpReceiveCallback(int event)
{
    switch (event) {
    case 1:
        emit activity(); // wakes the connect wait
        break;
    case 2:
        statusText = QStringLiteral("SERVER HAS CLOSED CONNECTION!");
        sensorLink.tcpHandle = 0;
        sensorLink.tcpConnected = 0;
        emit activity();
        break;
    case 3:
        if (sensorLink.commType == COMM_TCP)
            appendReceived(tcpSocket);
        break;
    default:
        break;
    }
    return 0;
}

void LinkTransport::discardInput()
{
    if (serialPort.isOpen())
        serialPort.clear(QSerialPort::AllDirections);
    if (tcpSocket.state() == QAbstractSocket::ConnectedState)
        tcpSocket.readAll();
    lineStatus = 0;
}

void LinkTransport::send(std::span<const uint8_t> bytes)
{
    QIODevice *device = nullptr;
    if (sensorLink.commType == COMM_TCP) {
        if (tcpSocket.state() == QAbstractSocket::ConnectedState)
            device = &tcpSocket;
    } else if (serialPort.isOpen()) {
        device = &serialPort;
    }
    if (device)
        device->write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qint64>(bytes.size()));
}

WaitEnd LinkTransport::waitForBytes(std::size_t count, int limitMs)
{
    // A line error ends the wait early; the caller reads the status afterwards.
    return waitUntil([this, count] { return sensorLink.rxCount >= count || lineStatus != 0; },
                     limitMs);
}

WaitEnd LinkTransport::waitUntil(const std::function<bool()> &done, int limitMs)
{
    // Waits can nest (a callback that waits runs inside another wait): each one
    // watches quitRequest itself, so a quit ends all of them, not the innermost only.
    auto finished = [&] { return quitRequest || done(); };
    if (!finished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto woke = connect(this, &LinkTransport::activity, &loop, [&] {
            if (finished())
                loop.quit();
        });
        timer.start(limitMs);
        loop.exec();
        disconnect(woke);
    }
    if (quitRequest)
        return WaitEnd::Quit;
    return done() ? WaitEnd::Complete : WaitEnd::TimedOut;
}

int LinkTransport::takeLineStatus()
{
    const int status = lineStatus;
    lineStatus = 0;
    return status;
}

void LinkTransport::wake() { emit activity(); }

QString comPortDevicePath(int port)
{
    const auto mapped = comPortDevices.constFind(port);
    if (mapped != comPortDevices.constEnd())
        return *mapped;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QString comOpenErrorText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("Unknown system error");
    case -2: return QStringLiteral("Invalid port number");
    case -3: return QStringLiteral("Port is not open");
    case -4: return QStringLiteral("Unknown I/0 error");
    case -6: return QStringLiteral("No serial port found");
    case -7: return QStringLiteral("Cannot open port");
    case -13: return QStringLiteral("Invalid parameter");
    case -99: return QStringLiteral("Timeout");
    default: return QStringLiteral("RS-232 error!");
    }
}

QString tcpErrorText(int code)
{
    static const std::array<const char *, 20> names{
        "UnableToRegisterService", "UnableToEstablishConnection", "ExistingServer",
        "FailedToConnect", "ServerNotRegistered", "TooManyConversations", "ReadFailed",
        "WriteFailed", "InvalidParameter", "OutOfMemory", "TimeOutError",
        "NoConnectionEstablished", "GeneralIOErr", "ConnectionClosed", "UnableToLoadWinsockDLL",
        "IncorrectWinsockDLLVersion", "NetworkSubsystemNotReady", "ConnectionsStillOpen",
        "DisconnectPending", "InfoNotAvailable"};
    if (code <= -1 && code >= -20)
        return QString::fromLatin1(names[static_cast<std::size_t>(-code - 1)]);
    return QStringLiteral("Connection to server failed");
}

int tcpErrorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return -4;  // FailedToConnect
    case QAbstractSocket::HostNotFoundError: return -2;       // UnableToEstablishConnection
    case QAbstractSocket::SocketTimeoutError: return -11;     // TimeOutError
    case QAbstractSocket::RemoteHostClosedError: return -14;  // ConnectionClosed
    case QAbstractSocket::SocketAccessError: return -1;       // UnableToRegisterService
    case QAbstractSocket::SocketResourceError: return -10;    // OutOfMemory
    case QAbstractSocket::NetworkError: return -17;           // NetworkSubsystemNotReady
    case QAbstractSocket::UnsupportedSocketOperationError: return -9; // InvalidParameter
    case QAbstractSocket::AddressInUseError: return -3;       // ExistingServer
    default: return -13;                                      // GeneralIOErr
    }
}

int serialOpenErrorCodeFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return -6;
    case QSerialPort::PermissionError: return -7;
    case QSerialPort::OpenError: return -7;
    case QSerialPort::UnsupportedOperationError: return -13;
    case QSerialPort::TimeoutError: return -99;
    case QSerialPort::NotOpenError: return -3;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError: return -4;
    default: return -1;
    }
}

namespace {

uint32_t lastTcpHandle = 0;

void reportLinkResult()
{
    showStatusLine(statusText);
    statusText += QLatin1Char('\n');
    appendConnLog(statusText);
}

} // namespace

int reopenComPort(int port, int baudIndex)
{
    QSerialPort &serial = linkTransport().serial();
    serial.close();
    if (port < 1 || port > 255)
        return -2;
    serial.setPortName(comPortDevicePath(port));
    if (!serial.open(QIODevice::ReadWrite))
        return serialOpenErrorCodeFor(serial.error());
    const bool configured = serial.setBaudRate(baudRateForIndex(baudIndex)) &&
                            serial.setDataBits(QSerialPort::Data8) &&
                            serial.setParity(QSerialPort::NoParity) &&
                            serial.setStopBits(QSerialPort::OneStop) &&
                            serial.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        serial.close();
        return -13;
    }
    serial.setReadBufferSize(4096);
    serial.clear(QSerialPort::AllDirections);
    return 1;
}

int openComPort(int port, int baudIndex)
{
    const int result = reopenComPort(port, baudIndex);
    statusText = result == 1 ? QStringLiteral("RS232 open-com-port: successful!")
                             : comOpenErrorText(result);
    reportLinkResult();
    return result;
}

int connectTcp()
{
    QTcpSocket &socket = linkTransport().tcp();
    if (sensorLink.tcpConnected > 0)
        disconnectTcp();
    socket.abort();
    int code = 0;
    if (sensorLink.tcpPort <= 0 || sensorLink.tcpPort > 65535 || sensorLink.ipAddress.trimmed().isEmpty()) {
        code = -9;
    } else {
        setBusyCursor(true);
        socket.connectToHost(sensorLink.ipAddress.trimmed(), static_cast<quint16>(sensorLink.tcpPort));
        const WaitEnd end = linkTransport().waitUntil(
            [&socket] {
                return socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTcpConnectTimeoutMs);
        setBusyCursor(false);
        if (socket.state() == QAbstractSocket::ConnectedState) {
            // Request/reply traffic: waiting to coalesce small writes only adds latency.
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        } else {
            code = end == WaitEnd::TimedOut ? -11 : tcpErrorCodeFor(socket.error());
            socket.abort();
        }
    }
    if (code == 0) {
        sensorLink.tcpConnected = 1;
        sensorLink.tcpHandle = ++lastTcpHandle;
        statusText = QStringLiteral("TCP-server-connect successful!");
    } else {
        sensorLink.tcpConnected = 0;
        statusText = tcpErrorText(code);
    }
    reportLinkResult();
    return sensorLink.tcpConnected;
}

void delayMs(int ms)
{
    linkTransport().waitUntil([] { return false; }, ms);
}

void disconnectTcp()
{
    QTcpSocket &socket = linkTransport().tcp();
    // Closing by the program is not the server closing: no callback event 2.
    QSignalBlocker quiet(socket);
    socket.abort();
    sensorLink.tcpConnected = 0;
    sensorLink.tcpHandle = 0;
}

void closeLink()
{
    linkTransport().serial().close();
    if (sensorLink.tcpConnected > 0)
        disconnectTcp();
}
