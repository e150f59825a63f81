#pragma once
// The TCP connection to a serial-to-Ethernet server through QTcpSocket.

#include "link/linkPort.h"

#include <QTcpSocket>

class TcpLinkPort : public LinkPort
{
    Q_OBJECT
  public:
    TcpLinkPort();

    // Start connecting; stateChanged() follows once the attempt settles.
    void startConnect(const QString &host, quint16 port);
    // True once the attempt has connected or failed.
    bool connectSettled() const;
    QAbstractSocket::SocketError error() const { return socket.error(); }

    bool isOpen() const override;
    // Closing by the program is not the server closing: no closedByPeer().
    void close() override;
    void write(std::span<const uint8_t> bytes) override;
    std::size_t read(std::span<uint8_t> into) override;
    void discardInput() override;
    int headerLimitMs() const override;
    int dataLimitMs() const override;
    bool servesAnotherThread() const override { return true; }

  private:
    // The bytes the kernel took at once, without waiting; 0 when it took none.
    std::size_t sendNow(std::span<const uint8_t> bytes);

    // A child, so that it moves with the port to the thread of a loop.
    QTcpSocket socket{this};
};

// The TCP client's code (-1 .. -20) for a socket error.
int tcpErrorCodeFor(QAbstractSocket::SocketError error);
