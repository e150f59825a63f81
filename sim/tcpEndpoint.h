#pragma once
// The sensor behind a serial-to-Ethernet server: a TCP server on 127.0.0.1
// that serves one client at a time; a new client replaces the old one, as
// such servers do when they kick the previous user.

#include "endpoint.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace sim
{

class TcpEndpoint : public Endpoint
{
    Q_OBJECT
  public:
    explicit TcpEndpoint(QObject *parent = nullptr);
    ~TcpEndpoint() override;

    // Port 0 picks a free port. On failure `error` holds a one-line reason.
    bool listen(quint16 port, QString &error);
    quint16 port() const { return server_.serverPort(); }

    bool hasPeer() const override { return client_ != nullptr; }
    void send(const QByteArray &bytes) override;
    void closeConnection() override;

  private:
    void acceptClients();
    void dropClient(QTcpSocket *socket, bool graceful);

    QTcpServer server_;
    QTcpSocket *client_ = nullptr; // owned by server_, deleted through deleteLater
};

} // namespace sim
