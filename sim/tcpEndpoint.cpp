#include "tcpEndpoint.h"

#include <QHostAddress>

namespace sim
{

TcpEndpoint::TcpEndpoint(QObject *parent) : Endpoint(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &TcpEndpoint::acceptClients);
}

// The server deletes its sockets when it goes; they must not call back into an
// endpoint that is half destroyed.
TcpEndpoint::~TcpEndpoint()
{
    if (client_)
        disconnect(client_, nullptr, this, nullptr);
}

bool TcpEndpoint::listen(quint16 port, QString &error)
{
    if (server_.listen(QHostAddress::LocalHost, port))
        return true;
    error =
        QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server_.errorString());
    return false;
}

void TcpEndpoint::acceptClients()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (client_)
            dropClient(client_, false);
        client_ = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { emit received(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == client_) {
                client_ = nullptr;
                emit peerChanged();
            }
            socket->deleteLater();
        });
        emit peerChanged();
    }
}

void TcpEndpoint::send(const QByteArray &bytes)
{
    if (client_)
        client_->write(bytes);
}

void TcpEndpoint::closeConnection()
{
    if (!client_)
        return;
    dropClient(client_, true);
    client_ = nullptr;
    emit peerChanged();
}

// A graceful close lets queued bytes go out before the FIN; a replaced client
// is cut off at once.
void TcpEndpoint::dropClient(QTcpSocket *socket, bool graceful)
{
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (graceful) {
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace sim
