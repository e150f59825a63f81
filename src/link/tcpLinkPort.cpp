#include "link/tcpLinkPort.h"

#include "link/sensorSession.h"

#include <sys/socket.h>

#include <cerrno>

TcpLinkPort::TcpLinkPort()
{
    connect(&socket, &QTcpSocket::readyRead, this, &LinkPort::bytesArrived);
    connect(&socket, &QTcpSocket::disconnected, this, &LinkPort::closedByPeer);
    connect(&socket, &QTcpSocket::connected, this, [this] {
        // Request/reply traffic: waiting to coalesce small writes only adds latency.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit stateChanged();
    });
    // A failed attempt does not emit connected(), so the error signal is what wakes a wait on
    // connectSettled().
    connect(&socket, &QTcpSocket::errorOccurred, this, &LinkPort::stateChanged);
}

void TcpLinkPort::startConnect(const QString &host, quint16 port)
{
    // connectToHost() needs an unconnected socket. Signals stay on here, unlike in close(): a
    // connection still up would be announced as closedByPeer(), so connectTcp() closes first.
    socket.abort();
    socket.connectToHost(host, port);
}

// Host lookup and connecting count as unsettled. An idle socket counts as settled, so the answer
// says something about an attempt only after startConnect().
bool TcpLinkPort::connectSettled() const
{
    return socket.state() == QAbstractSocket::ConnectedState ||
           socket.state() == QAbstractSocket::UnconnectedState;
}

bool TcpLinkPort::isOpen() const
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

void TcpLinkPort::close()
{
    // abort() on a connected socket emits disconnected(), which the constructor passes on as
    // closedByPeer().
    const QSignalBlocker quiet(socket);
    socket.abort();
}

void TcpLinkPort::write(std::span<const uint8_t> bytes)
{
    // Straight onto the connection while nothing waits before it: the socket's
    // own buffer would switch its write notifier on and off again around each
    // request, and each switch wakes the event loop through its eventfd.
    const std::size_t sent = socket.bytesToWrite() == 0 ? sendNow(bytes) : 0;
    const std::span<const uint8_t> rest = bytes.subspan(sent);
    if (rest.empty())
        return;
    // What the kernel did not take, or a failure, goes the socket's way: it
    // sends the rest when there is room and reports an error as it does.
    socket.write(reinterpret_cast<const char *>(rest.data()), static_cast<qint64>(rest.size()));
    // Out now, not when the event loop next comes round: what the program does
    // before it returns there (drawing, writing a sample) would hold the request back.
    socket.flush();
}

std::size_t TcpLinkPort::sendNow(std::span<const uint8_t> bytes)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0 || socket.state() != QAbstractSocket::ConnectedState)
        return 0;
    ssize_t n;
    do
        n = ::send(static_cast<int>(fd), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t TcpLinkPort::read(std::span<uint8_t> into)
{
    const qint64 n =
        socket.read(reinterpret_cast<char *>(into.data()), static_cast<qint64>(into.size()));
    // QIODevice::read() gives -1 on an error; as 0 it can be added to a byte count unchecked.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void TcpLinkPort::discardInput()
{
    if (isOpen())
        socket.readAll();
}

int TcpLinkPort::headerLimitMs() const
{
    return session().times.tcpHeaderMs;
}

int TcpLinkPort::dataLimitMs() const
{
    return session().times.tcpDataMs;
}

// The codes select entries of the table in tcpErrorText(), so the two must be changed together.
int tcpErrorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return -4; // FailedToConnect
    case QAbstractSocket::HostNotFoundError:
        return -2; // UnableToEstablishConnection
    case QAbstractSocket::SocketTimeoutError:
        return -11; // TimeOutError
    case QAbstractSocket::RemoteHostClosedError:
        return -14; // ConnectionClosed
    case QAbstractSocket::SocketAccessError:
        return -1; // UnableToRegisterService
    case QAbstractSocket::SocketResourceError:
        return -10; // OutOfMemory
    case QAbstractSocket::NetworkError:
        return -17; // NetworkSubsystemNotReady
    case QAbstractSocket::UnsupportedSocketOperationError:
        return -9; // InvalidParameter
    case QAbstractSocket::AddressInUseError:
        return -3; // ExistingServer
    default:
        return -13; // GeneralIOErr
    }
}
